#!/usr/bin/env python3
"""Static checks of what scripts/package made, for the builds that cannot run here.

  check_artefacts.py --dist DIR --version V --build DIR x64|x86   one architecture's program
                                                                  (the build's, and the one in
                                                                  the zip) and its installer
  check_artefacts.py --dist DIR --version V --base-url URL release
                                                                  SHA256SUMS and the manifests

Each program (velmora.exe, a GUI program, and velmora.com, a console one) must be for its
machine type, import only system DLLs (so no MinGW runtime DLL travels with it), carry no link
time, carry CMake's version and the name "Velmora" in its VERSIONINFO and the supported
Windows versions in its manifest, and be unsigned (scripts/package signs only when asked).
The winget manifests are checked against the rules of their schema (1.10.0): required fields,
types, patterns, lengths and allowed values. Prints one line a check; exits 1 when any fails.
"""
import argparse
import datetime
import hashlib
import json
import os
import re
import struct
import sys
import zipfile

import yaml

MACHINES = {"x64": 0x8664, "x86": 0x014C}
SUBSYSTEMS = {"velmora.exe": 2, "velmora.com": 3}  # Windows GUI, Windows console
# supportedOS in the manifest: Vista, 7, 8, 8.1, 10 and 11.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}
ZIP_FILES = ["LICENSE.txt", "README.txt", "Velmora Help.chm", "velmora.com", "velmora.exe"]
# The DLLs of Windows itself the program may import: every one ships with Windows 7 and later.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "psapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "uxtheme.dll", "version.dll", "windowscodecs.dll", "wtsapi32.dll",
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
        self.machine, sections, self.timestamp, _, _, optional_size, _ = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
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
        return self.resource(16)

    def manifest(self):
        """The RT_MANIFEST resource's text, or None."""
        data = self.resource(24)
        return data.decode("utf-8") if data is not None else None

    def resource(self, kind):
        """The first resource of a type, or None."""
        if len(self.directories) <= 2 or not self.directories[2][0]:
            return None
        base = self.offset(self.directories[2][0])

        def entries(table):
            named, ids = struct.unpack_from("<HH", self.data, base + table + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, base + table + 16 + 8 * i)

        for ident, target in entries(0):
            if ident == kind and target & 0x80000000:  # a subdirectory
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


def check_pe(label, data, arch, version, program=None, description=None):
    """program: the program's file name, for velmora.exe and velmora.com."""
    try:
        pe = Pe(data)
    except (ValueError, struct.error) as error:
        check(label + " is a PE file", False, str(error))
        return
    check(label + " machine type", pe.machine == MACHINES[arch],
          "%#06x, expected %#06x" % (pe.machine, MACHINES[arch]))
    if program:
        check(label + " subsystem", pe.subsystem == SUBSYSTEMS[program], "subsystem %d" % pe.subsystem)
        check(label + " has no link time", pe.timestamp == 0, "time stamp %d" % pe.timestamp)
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
        shown = string_value(resource, "FileDescription")
        check(label + " FileDescription", shown == description, "%r, expected %r" % (shown, description))
        if program:
            shown = string_value(resource, "OriginalFilename")
            check(label + " OriginalFilename", shown == program, "%r" % shown)
    if program:
        manifest = pe.manifest() or ""
        listed = set(re.findall(r'<supportedOS\s+Id="([^"]+)"', manifest))
        check(label + " manifest lists Windows Vista to 11", listed == SUPPORTED_OS, "lists %s" % sorted(listed))
        check(label + " manifest asks for no elevation", 'level="asInvoker"' in manifest, "no asInvoker")
        imports = pe.imports()
        foreign = sorted(n for n in imports if n.lower() not in SYSTEM_DLLS)
        check(label + " imports only system DLLs", bool(imports) and not foreign,
              "imports %s" % (", ".join(foreign) or "nothing"))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_architecture(dist, version, build, arch):
    for program in ("velmora.exe", "velmora.com"):
        with open(os.path.join(build, program), "rb") as f:
            check_pe("%s build %s" % (arch, program), f.read(), arch, version, program, "Velmora")
    with open(os.path.join(build, "velmora.com"), "rb") as f:
        size = len(f.read())
    print("      %s velmora.com: %d bytes" % (arch, size))

    # The installer's PATH editor, which runs from the installer's plug-in folder.
    with open(os.path.join(build, "path-entry.exe"), "rb") as f:
        editor = Pe(f.read())
    imports = {name.lower() for name in editor.imports()}
    check("%s path-entry.exe: a console program of its machine, importing only Windows' DLLs, "
          "with no link time and a manifest" % arch,
          editor.machine == MACHINES[arch] and editor.subsystem == 3 and editor.timestamp == 0
          and imports <= SYSTEM_DLLS and "asInvoker" in (editor.manifest() or ""),
          "machine %#x, subsystem %d, time %d, imports %s" % (
              editor.machine, editor.subsystem, editor.timestamp, sorted(imports)))

    zip_path = os.path.join(dist, "velmora-%s-%s-portable.zip" % (version, arch))
    with zipfile.ZipFile(zip_path) as z:
        names = z.namelist()
        check("%s zip holds both programs, the help file, the readme and the licence, in order"
              % arch, names == ZIP_FILES, "holds %s" % names)
        check("%s zip's files are intact" % arch, z.testzip() is None, "a CRC does not match")
        times = {info.date_time for info in z.infolist()}
        check("%s zip's entries carry one time" % arch, len(times) == 1, "times %s" % sorted(times))
        check("%s zip has no extra fields" % arch, all(not info.extra for info in z.infolist()),
              "extra fields")
        for program in ("velmora.exe", "velmora.com"):
            if program in names:
                zipped = z.read(program)
                check_pe("%s zip %s" % (arch, program), zipped, arch, version, program, "Velmora")
                with open(os.path.join(build, program), "rb") as f:
                    check("%s zip %s is the build's" % (arch, program), zipped == f.read(), "differs")
        if "LICENSE.txt" in names:
            licence = z.read("LICENSE.txt")
            check("%s licence: freeware terms, with Windows line ends" % arch,
                  b"freeware" in licence and b"All other rights are reserved" in licence
                  and b"\r\n" in licence, "not the licence")
        if "README.txt" in names:
            readme = z.read("README.txt")
            check("%s readme names the version, with Windows line ends" % arch,
                  ("Velmora %s" % version).encode() in readme and b"\r\n" in readme
                  and b"@VERSION@" not in readme, "not filled in")

    setup = os.path.join(dist, "velmora-%s-%s-setup.exe" % (version, arch))
    with open(setup, "rb") as f:
        check_pe("%s setup.exe" % arch, f.read(), arch, version,
                 description="Velmora %s Setup" % version)


# ---- winget: the rules of schema 1.10.0 -------------------------------------------------------
# Written from the schema's definitions (manifest.version, manifest.defaultLocale and
# manifest.installer 1.10.0): each field's type, pattern, length and allowed values, which
# fields each file requires, and no fields beyond the schema's (additionalProperties: false).
# Only the fields these manifests can use are listed; any other is reported as unknown.
NOT_PATH = r'[^\\/:\*\?"<>\|\x01-\x1f]'
PART = r'[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}'
UINT16 = r"(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])"
LOCALE = r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$"
URL = {"type": str, "pattern": r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$", "max": 2048}
TAG = {"type": str, "pattern": r"^\S+$", "min": 1, "max": 40}
RETURN_RESPONSES = [
    "packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse",
    "missingDependency", "diskFull", "insufficientMemory", "invalidParameter", "noNetwork",
    "contactSupport", "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated",
    "cancelledByUser", "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported",
    "custom"]
COMMON = {
    "PackageIdentifier": {"type": str, "pattern": r"^%s(\.%s){1,7}$" % (PART, PART), "max": 128},
    "PackageVersion": {"type": str, "pattern": r"^%s+$" % NOT_PATH, "max": 128},
    "ManifestVersion": {"type": str, "pattern": r"^%s(\.%s){2}$" % (UINT16, UINT16),
                        "enum": ["1.10.0"]},
}
INSTALLER_ENTRY = {
    "type": dict, "required": ["Architecture", "InstallerUrl", "InstallerSha256"],
    "fields": {
        "Architecture": {"type": str, "enum": ["x86", "x64", "arm", "arm64", "neutral"]},
        "InstallerUrl": URL,
        "InstallerSha256": {"type": str, "pattern": r"^[A-Fa-f0-9]{64}$"},
        "InstallerType": {"type": str, "enum": ["msix", "msi", "appx", "exe", "zip", "inno",
                                                "nullsoft", "wix", "burn", "pwa", "portable",
                                                "advancedInstaller"]},
        "Scope": {"type": str, "enum": ["user", "machine"]},
    },
}
SCHEMAS = {
    "version": {
        "required": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType",
                     "ManifestVersion"],
        "fields": dict(COMMON, DefaultLocale={"type": str, "pattern": LOCALE, "max": 20},
                       ManifestType={"type": str, "enum": ["version"]}),
    },
    "defaultLocale": {
        "required": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                     "PackageName", "License", "ShortDescription", "ManifestType",
                     "ManifestVersion"],
        "fields": dict(
            COMMON,
            PackageLocale={"type": str, "pattern": LOCALE, "max": 20},
            Publisher={"type": str, "min": 2, "max": 256},
            PublisherUrl=URL, PublisherSupportUrl=URL, PackageUrl=URL, LicenseUrl=URL,
            CopyrightUrl=URL, ReleaseNotesUrl=URL, PrivacyUrl=URL,
            PackageName={"type": str, "min": 2, "max": 256},
            License={"type": str, "min": 3, "max": 512},
            Copyright={"type": str, "min": 3, "max": 512},
            ShortDescription={"type": str, "min": 3, "max": 256},
            Description={"type": str, "min": 3, "max": 10000},
            Moniker=TAG,
            Tags={"type": list, "items": TAG, "max_items": 16, "unique": True},
            ManifestType={"type": str, "enum": ["defaultLocale"]}),
    },
    "installer": {
        "required": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType",
                     "ManifestVersion"],
        "fields": dict(
            COMMON,
            InstallerType=INSTALLER_ENTRY["fields"]["InstallerType"],
            Scope=INSTALLER_ENTRY["fields"]["Scope"],
            InstallModes={"type": list, "unique": True, "max_items": 3,
                          "items": {"type": str, "enum": ["interactive", "silent",
                                                          "silentWithProgress"]}},
            UpgradeBehavior={"type": str, "enum": ["install", "uninstallPrevious", "deny"]},
            ExpectedReturnCodes={"type": list, "max_items": 128, "items": {
                "type": dict, "required": ["InstallerReturnCode", "ReturnResponse"],
                "fields": {
                    "InstallerReturnCode": {"type": int, "not": 0, "minimum": -2147483648,
                                            "maximum": 4294967295},
                    "ReturnResponse": {"type": str, "enum": RETURN_RESPONSES},
                    "ReturnResponseUrl": URL}}},
            ProductCode={"type": str, "min": 1, "max": 255},
            ReleaseDate={"type": datetime.date},
            Installers={"type": list, "min_items": 1, "max_items": 1024, "items": INSTALLER_ENTRY},
            ManifestType={"type": str, "enum": ["installer"]}),
    },
}


def schema_errors(value, rule, where):
    """What in value breaks rule, as a list of texts."""
    kind = rule["type"]
    # YAML reads an unquoted date as a date; the schema's string of format "date" is one.
    if kind is datetime.date:
        return [] if isinstance(value, datetime.date) else ["%s: not a date" % where]
    if not isinstance(value, kind) or (kind is int and isinstance(value, bool)):
        return ["%s: %r is not of type %s" % (where, value, kind.__name__)]
    errors = []
    if kind is str:
        if "pattern" in rule and not re.search(rule["pattern"], value):
            errors.append("%s: %r does not match %s" % (where, value, rule["pattern"]))
        if len(value) < rule.get("min", 0) or len(value) > rule.get("max", 1 << 30):
            errors.append("%s: length %d out of range" % (where, len(value)))
    if "enum" in rule and value not in rule["enum"]:
        errors.append("%s: %r is not one of %s" % (where, value, rule["enum"]))
    if kind is int:
        if value == rule.get("not") or not rule["minimum"] <= value <= rule["maximum"]:
            errors.append("%s: %d is not allowed" % (where, value))
    if kind is list:
        if not rule.get("min_items", 0) <= len(value) <= rule.get("max_items", 1 << 30):
            errors.append("%s: %d items" % (where, len(value)))
        if rule.get("unique") and len(set(map(repr, value))) != len(value):
            errors.append("%s: items repeat" % where)
        for i, item in enumerate(value):
            errors += schema_errors(item, rule["items"], "%s[%d]" % (where, i))
    if kind is dict:
        errors += object_errors(value, rule, where)
    return errors


def object_errors(value, rule, where):
    errors = ["%s: %s is required" % (where, name) for name in rule["required"] if name not in value]
    for name, item in value.items():
        if name not in rule["fields"]:
            errors.append("%s: unknown field %s" % (where, name))
        else:
            errors += schema_errors(item, rule["fields"][name], "%s.%s" % (where, name))
    return errors


def check_release(dist, version, base_url, homepage, publisher_url):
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
    with open(os.path.join(dist, "LICENSE.txt"), "rb") as f:
        check("the licence is published beside the downloads", b"freeware" in f.read(), "not the licence")

    winget = os.path.join(dist, "manifests", "winget")
    manifests = {}
    for kind, name in (("version", "Tarnwell.Velmora.yaml"),
                       ("installer", "Tarnwell.Velmora.installer.yaml"),
                       ("defaultLocale", "Tarnwell.Velmora.locale.en-US.yaml")):
        with open(os.path.join(winget, name), encoding="utf-8") as f:
            text = f.read()
        check("winget %s manifest names its schema" % kind,
              "winget-manifest.%s.1.10.0.schema.json" % kind in text, text.splitlines()[:2])
        try:
            manifest = yaml.safe_load(text)
        except yaml.YAMLError as error:
            check("winget %s manifest is YAML" % kind, False, str(error))
            continue
        if not isinstance(manifest, dict):
            check("winget %s manifest is a mapping" % kind, False, repr(manifest))
            continue
        errors = object_errors(manifest, SCHEMAS[kind], kind)
        check("winget %s manifest follows schema 1.10.0" % kind, not errors, "; ".join(errors))
        manifests[kind] = manifest
    for kind, manifest in manifests.items():
        check("winget %s manifest: Tarnwell.Velmora %s" % (kind, version),
              manifest.get("PackageIdentifier") == "Tarnwell.Velmora"
              and manifest.get("PackageVersion") == version, str(manifest.get("PackageVersion")))
    installer = manifests.get("installer", {})
    locale = manifests.get("defaultLocale", {})
    check("winget installer: per-user NSIS, exit code 2 means a running Velmora",
          installer.get("InstallerType") == "nullsoft" and installer.get("Scope") == "user"
          and installer.get("ExpectedReturnCodes") == [
              {"InstallerReturnCode": 2, "ReturnResponse": "packageInUse"}]
          and "InstallerSwitches" not in installer and "AppsAndFeaturesEntries" not in installer,
          str(installer))
    entries = {e.get("Architecture"): e for e in installer.get("Installers", [])}
    for arch in ("x64", "x86"):
        name = "velmora-%s-%s-setup.exe" % (version, arch)
        entry = entries.get(arch, {})
        check("winget %s installer URL and SHA-256" % arch,
              entry.get("InstallerUrl") == base_url + "/" + name
              and entry.get("InstallerSha256") == sha256(os.path.join(dist, name)).upper(), str(entry))
    check("winget locale: the home page and the publisher's page given",
          locale.get("PackageUrl") == homepage and locale.get("PublisherUrl") == publisher_url,
          "%s, %s" % (locale.get("PackageUrl"), locale.get("PublisherUrl")))
    check("winget locale: freeware with the published licence, and a description",
          locale.get("License") == "Freeware" and locale.get("LicenseUrl") == base_url + "/LICENSE.txt"
          and len(locale.get("Description", "")) > len(locale.get("ShortDescription", "")),
          str(locale))

    with open(os.path.join(dist, "manifests", "scoop", "velmora.json")) as f:
        scoop = json.load(f)
    check("Scoop manifest version", scoop.get("version") == version, str(scoop.get("version")))
    for arch, key in (("x64", "64bit"), ("x86", "32bit")):
        name = "velmora-%s-%s-portable.zip" % (version, arch)
        entry = scoop.get("architecture", {}).get(key, {})
        check("Scoop %s zip URL and hash" % arch,
              entry.get("url") == base_url + "/" + name and entry.get("hash") == sha256(os.path.join(dist, name)),
              str(entry))
        auto = scoop.get("autoupdate", {}).get("architecture", {}).get(key, {})
        check("Scoop %s autoupdate URL" % arch,
              auto.get("url") == "%s/velmora-$version-%s-portable.zip" % (base_url, arch), str(auto))
    # SHA256SUMS, published beside the files, lists only the current release's: the version
    # that checkver finds in it is this one.
    with open(os.path.join(dist, "SHA256SUMS")) as f:
        found = re.search(scoop.get("checkver", {}).get("regex", "^$"), f.read())
    check("Scoop checkver reads this version from SHA256SUMS at the download address",
          scoop.get("checkver", {}).get("url") == base_url + "/SHA256SUMS"
          and found is not None and found.group(1) == version, str(scoop.get("checkver")))
    check("Scoop home page", scoop.get("homepage") == homepage, str(scoop.get("homepage")))
    check("Scoop: freeware, velmora.com on the PATH, a Start-menu entry, the hide list persisted",
          scoop.get("license") == {"identifier": "Freeware", "url": base_url + "/LICENSE.txt"}
          and scoop.get("bin") == "velmora.com" and scoop.get("shortcuts") == [["velmora.exe", "Velmora"]]
          and scoop.get("persist") == "hidelist.txt", str(scoop))
    # No address but those given: the downloads', the home page and the publisher's page (and
    # the schemas' own in the winget headers).
    strays = set()
    for folder, _, names in os.walk(os.path.join(dist, "manifests")):
        for name in names:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                for url in re.findall(r"https?://[^\s\"',]+", f.read()):
                    if not (url.startswith(base_url + "/") or url in (homepage, publisher_url)
                            or url.startswith("https://aka.ms/winget-manifest.")):
                        strays.add(url)
    check("the manifests hold no address but those given", not strays, ", ".join(sorted(strays)))
    # The hooks are PowerShell, which does not run here: their text must name what they act
    # on. tests/package/package_test.cpp does the same steps under Wine.
    pre_install = "\n".join(scoop.get("pre_install", []))
    check("Scoop pre_install makes an empty hide list only when none is persisted",
          'Test-Path "$persist_dir\\hidelist.txt"' in pre_install
          and 'New-Item "$dir\\hidelist.txt" -ItemType File' in pre_install, pre_install)
    pre_uninstall = "\n".join(scoop.get("pre_uninstall", []))
    check("Scoop pre_uninstall asks a Velmora running from the app's folder to exit, and waits",
          "Get-Process -Name 'velmora'" in pre_uninstall and "StartsWith($app" in pre_uninstall
          and '& "$dir\\velmora.com" /exit' in pre_uninstall and "Wait-Process" in pre_uninstall,
          pre_uninstall)
    check("Scoop notes say that updates end a running Velmora",
          "ends a running Velmora" in scoop.get("notes", ""), str(scoop.get("notes")))
    uninstall = "\n".join(scoop.get("uninstaller", {}).get("script", []))
    check("Scoop uninstaller removes the Run value only on uninstall, when it starts this app",
          "$cmd -eq 'uninstall'" in uninstall
          and "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" in uninstall
          and "Remove-ItemProperty -Path $run -Name 'Velmora'" in uninstall
          and "StartsWith($app" in uninstall, uninstall)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--build")
    parser.add_argument("--base-url", default=os.environ.get("VELMORA_DOWNLOAD_BASE_URL", ""))
    parser.add_argument("--homepage", default=os.environ.get("VELMORA_HOMEPAGE_URL", ""))
    parser.add_argument("--publisher-url", default=os.environ.get("VELMORA_PUBLISHER_URL", ""))
    parser.add_argument("what", choices=["x64", "x86", "release"])
    args = parser.parse_args()
    if args.what == "release":
        if not args.base_url:
            parser.error("--base-url (or VELMORA_DOWNLOAD_BASE_URL) names where the manifests point")
        if not args.homepage or not args.publisher_url:
            parser.error("--homepage and --publisher-url (or VELMORA_HOMEPAGE_URL and "
                         "VELMORA_PUBLISHER_URL) name the addresses the manifests hold")
        check_release(args.dist, args.version, args.base_url.rstrip("/"), args.homepage,
                      args.publisher_url)
    else:
        if not args.build:
            parser.error("--build is needed for a program")
        check_architecture(args.dist, args.version, args.build, args.what)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
