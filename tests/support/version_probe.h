// The tests' probe DLLs with a version resource made by the real MinGW
// resource compiler (tests/support/version_probe.rc), linked by the MinGW
// compiler into a DLL of one function.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace hs::test {

// The texts the probe DLLs give as file version.
inline constexpr char16_t kProbeVersion[] = u"2. 5. 0. 17";      // the table the Translation names
inline constexpr char16_t kProbeFallbackVersion[] = u"3.1 (build 7)";  // no Translation: the only table

struct VersionProbes {
  std::filesystem::path with_translation;     // kProbeVersion
  std::filesystem::path without_translation;  // kProbeFallbackVersion
  std::filesystem::path without_version;      // a resource, but no version resource
};

// Builds the three DLLs into `dir` with the tools of `triple`
// ("x86_64-w64-mingw32"); false when a tool is missing or fails.
inline bool build_version_probes(const std::string& triple, const std::filesystem::path& dir, VersionProbes& out) {
  std::filesystem::create_directories(dir);
  const std::filesystem::path rc = std::filesystem::path(HS_SOURCE_DIR) / "tests" / "support" / "version_probe.rc";
  const std::filesystem::path c = dir / "probe.c";
  if (std::system(("printf 'int probe(void) { return 1; }\\n' > '" + c.string() + "'").c_str()) != 0) return false;
  auto build = [&](const char* define, const std::filesystem::path& dll) {
    const std::filesystem::path object = dll.string() + ".res.o";
    const std::string command = triple + "-windres " + define + " -O coff -i '" + rc.string() + "' -o '" + object.string() +
                                "' && " + triple + "-gcc -shared -s -o '" + dll.string() + "' '" + c.string() + "' '" +
                                object.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  };
  out.with_translation = dir / "versioned.dll";
  out.without_translation = dir / "untranslated.dll";
  out.without_version = dir / "unversioned.dll";
  return build("", out.with_translation) && build("-DNO_TRANSLATION", out.without_translation) &&
         build("-DNO_VERSION", out.without_version);
}

}  // namespace hs::test
