#!/usr/bin/env python3
"""Static checks of what scripts/package made, for the builds that cannot run here.

  check_artefacts.py --dist DIR --version V --build DIR x64|x86   one architecture's program
                                                                  (the build's, and the one in
                                                                  the zip) and its installer
  check_artefacts.py --dist DIR --version V release               SHA256SUMS and the manifests

Each program must be a GUI program for its machine type, import only system DLLs (so no
MinGW runtime DLL travels with it), carry CMake's version in its VERSIONINFO, and be
unsigned (scripts/package signs only when asked). Prints one line a check; exits 1 when
any fails.
"""
import argparse
import hashlib
import json
import os
import re
import struct
import sys
import zipfile

MACHINES = {"x64": 0x8664, "x86": 0x014C}
SUBSYSTEM_WINDOWS_GUI = 2
# The DLLs of Windows itself the program may import: every one ships with Windows 7 and later.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "psapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "uxtheme.dll", "version.dll", "windowscodecs.dll",
}

failures = []


def check(name, ok, detail=""):
    print(("ok    " if ok else "FAIL  ") + name + ("" if ok else ": " + detail))
    if not ok:
        failures.append(name)


class Pe:
    """The parts of a PE file the checks read."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE header")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", data, opt)[0]
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        directories = opt + (96 if magic == 0x10B else 112)
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        table = opt + optional_size
        for i in range(sections):
            _, vsize, va, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((va, max(vsize, raw_size), raw))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return rva - va + raw
        raise ValueError("RVA %#x is in no section" % rva)

    def string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        names = []
        # Ordinary imports (directory 1, 20-byte descriptors) and delay-load imports
        # (directory 13, 32-byte descriptors); a zero name ends each table.
        for index, size, name_at in ((1, 20, 12), (13, 32, 4)):
            if index >= len(self.directories) or not self.directories[index][0]:
                continue
            at = self.offset(self.directories[index][0])
            while True:
                name = struct.unpack_from("<I", self.data, at + name_at)[0]
                if not name:
                    break
                names.append(self.string(name))
                at += size
        return names

    def signed(self):
        # The certificate table (directory 4) holds the Authenticode signature.
        return len(self.directories) > 4 and self.directories[4][1] > 0

    def version_resource(self):
        """The RT_VERSION resource's bytes, or None."""
        if len(self.directories) <= 2 or not self.directories[2][0]:
            return None
        base = self.offset(self.directories[2][0])

        def entries(table):
            named, ids = struct.unpack_from("<HH", self.data, base + table + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, base + table + 16 + 8 * i)

        for ident, target in entries(0):
            if ident == 16 and target & 0x80000000:  # RT_VERSION, a subdirectory
                table = target & 0x7FFFFFFF
                while True:
                    _, target = next(entries(table))
                    if not target & 0x80000000:
                        break
                    table = target & 0x7FFFFFFF
                rva, size = struct.unpack_from("<II", self.data, base + target)
                start = self.offset(rva)
                return self.data[start:start + size]
        return None


def fixed_versions(resource):
    """(file version, product version) from VS_FIXEDFILEINFO, as 4-tuples."""
    at = resource.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None, None
    fms, fls, pms, pls = struct.unpack_from("<IIII", resource, at + 8)
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    return split(fms, fls), split(pms, pls)


def string_value(resource, key):
    text = resource.decode("utf-16-le", errors="replace")
    match = re.search(re.escape(key) + "\0+([^\0]*)", text)
    return match.group(1) if match else None


def version_quad(version):
    parts = [int(p) for p in version.split(".")]
    return tuple((parts + [0, 0, 0, 0])[:4])


def check_pe(label, data, arch, version, program):
    try:
        pe = Pe(data)
    except (ValueError, struct.error) as error:
        check(label + " is a PE file", False, str(error))
        return
    check(label + " machine type", pe.machine == MACHINES[arch],
          "%#06x, expected %#06x" % (pe.machine, MACHINES[arch]))
    check(label + " GUI subsystem", pe.subsystem == SUBSYSTEM_WINDOWS_GUI, "subsystem %d" % pe.subsystem)
    check(label + " unsigned (signing is asked for)", not pe.signed(), "has a certificate table")
    resource = pe.version_resource()
    check(label + " has VERSIONINFO", resource is not None, "no RT_VERSION resource")
    if resource is not None:
        file_version, product_version = fixed_versions(resource)
        check(label + " VERSIONINFO file version", file_version == version_quad(version),
              "%s, expected %s" % (file_version, version_quad(version)))
        check(label + " VERSIONINFO product version", product_version == version_quad(version),
              "%s, expected %s" % (product_version, version_quad(version)))
        shown = string_value(resource, "ProductVersion")
        check(label + " ProductVersion string", shown == version, "%r, expected %r" % (shown, version))
    if program:
        imports = pe.imports()
        foreign = sorted(n for n in imports if n.lower() not in SYSTEM_DLLS)
        check(label + " imports only system DLLs", bool(imports) and not foreign,
              "imports %s" % (", ".join(foreign) or "nothing"))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_architecture(dist, version, build, arch):
    program = os.path.join(build, "velmora.exe")
    with open(program, "rb") as f:
        check_pe("%s build velmora.exe" % arch, f.read(), arch, version, program=True)

    zip_path = os.path.join(dist, "velmora-%s-%s-portable.zip" % (version, arch))
    with zipfile.ZipFile(zip_path) as z:
        names = sorted(z.namelist())
        expected = sorted(["velmora.exe", "Velmora Help.chm", "README.txt"])
        check("%s zip holds the program, the help file and the readme" % arch, names == expected,
              "holds %s" % names)
        check("%s zip's files are intact" % arch, z.testzip() is None, "a CRC does not match")
        if "velmora.exe" in names:
            zipped = z.read("velmora.exe")
            check_pe("%s zip velmora.exe" % arch, zipped, arch, version, program=True)
            with open(program, "rb") as f:
                check("%s zip velmora.exe is the build's" % arch, zipped == f.read(), "differs")
        if "README.txt" in names:
            readme = z.read("README.txt")
            check("%s readme names the version, with Windows line ends" % arch,
                  ("Velmora %s" % version).encode() in readme and b"\r\n" in readme
                  and b"@VERSION@" not in readme, "not filled in")

    setup = os.path.join(dist, "velmora-%s-%s-setup.exe" % (version, arch))
    with open(setup, "rb") as f:
        check_pe("%s setup.exe" % arch, f.read(), arch, version, program=False)


def check_release(dist, version, base_url):
    files = ["velmora-%s-%s-%s" % (version, arch, kind)
             for arch in ("x64", "x86") for kind in ("setup.exe", "portable.zip")]
    sums = {}
    with open(os.path.join(dist, "SHA256SUMS")) as f:
        for line in f:
            digest, name = line.split(None, 1)
            sums[name.strip().lstrip("*")] = digest
    check("SHA256SUMS lists the four downloads", sorted(sums) == sorted(files), "lists %s" % sorted(sums))
    for name in files:
        check("SHA256SUMS matches " + name, sums.get(name) == sha256(os.path.join(dist, name)), "differs")

    winget = os.path.join(dist, "manifests", "winget")
    def read(name):
        with open(os.path.join(winget, name)) as f:
            return f.read()
    version_yaml = read("Tarnwell.Velmora.yaml")
    installer = read("Tarnwell.Velmora.installer.yaml")
    locale = read("Tarnwell.Velmora.locale.en-US.yaml")
    for name, text, kind in (("version", version_yaml, "version"), ("installer", installer, "installer"),
                             ("defaultLocale", locale, "defaultLocale")):
        check("winget %s manifest: identifier, version, type" % name,
              "PackageIdentifier: Tarnwell.Velmora\n" in text
              and 'PackageVersion: "%s"\n' % version in text
              and "ManifestType: %s\n" % kind in text, text)
    check("winget installer manifest: nullsoft, user scope",
          "InstallerType: nullsoft\n" in installer and "Scope: user\n" in installer, installer)
    check("winget locale manifest: publisher Tarnwell",
          "Publisher: Tarnwell\n" in locale and "PackageName: Velmora\n" in locale, locale)
    for arch in ("x64", "x86"):
        name = "velmora-%s-%s-setup.exe" % (version, arch)
        entry = re.search(r"- Architecture: %s\n\s+InstallerUrl: (\S+)\n\s+InstallerSha256: (\S+)\n" % arch,
                          installer)
        check("winget %s installer URL and SHA-256" % arch,
              entry is not None and entry.group(1) == base_url + "/" + name
              and entry.group(2) == sha256(os.path.join(dist, name)).upper(),
              entry.group(0) if entry else "no %s entry" % arch)

    with open(os.path.join(dist, "manifests", "scoop", "velmora.json")) as f:
        scoop = json.load(f)
    check("Scoop manifest version", scoop.get("version") == version, str(scoop.get("version")))
    for arch, key in (("x64", "64bit"), ("x86", "32bit")):
        name = "velmora-%s-%s-portable.zip" % (version, arch)
        entry = scoop.get("architecture", {}).get(key, {})
        check("Scoop %s zip URL and hash" % arch,
              entry.get("url") == base_url + "/" + name and entry.get("hash") == sha256(os.path.join(dist, name)),
              str(entry))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--build")
    parser.add_argument("--base-url", default=os.environ.get(
        "VELMORA_DOWNLOAD_BASE_URL", "https://www.tarnwell.example/downloads/velmora").rstrip("/"))
    parser.add_argument("what", choices=["x64", "x86", "release"])
    args = parser.parse_args()
    if args.what == "release":
        check_release(args.dist, args.version, args.base_url)
    else:
        if not args.build:
            parser.error("--build is needed for a program")
        check_architecture(args.dist, args.version, args.build, args.what)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
