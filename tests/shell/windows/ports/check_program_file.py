#!/usr/bin/env python3
"""Reads the Windows program file's resources back and compares them with what they must say:
the manifest (with the tools a Linux machine has), the subsystem, and the icon's frames against
the Linux icons. Or, with --stderr-probe, starts the GUI probe under Wine and checks that its
standard-error line and exit status reach the caller."""
import argparse
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPAT = "urn:schemas-microsoft-com:compatibility.v1"
SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}

failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def one(root, path, what):
    found = root.findall(path)
    if len(found) != 1:
        failures.append(f"{what}: {len(found)} elements, want 1")
        return ET.Element("missing")
    return found[0]


def check_manifest(args):
    listed = run(args.wrestool, "-l", "-t", "24", args.file, text=True).stdout.split("\n")
    listed = [line for line in listed if line.strip()]
    expect("manifest resources", len(listed), 1)
    expect("manifest resource name", "--name=1 " in (listed[0] if listed else ""), True)
    raw = run(args.wrestool, "-x", "--raw", "-t", "24", args.file).stdout
    if not raw.strip():
        failures.append("no manifest in the file")
        return
    root = ET.fromstring(raw)
    expect("root element", root.tag, f"{{{ASM_V1}}}assembly")
    identity = one(root, f"{{{ASM_V1}}}assemblyIdentity", "assembly identity")
    expect("assembly name", identity.get("name"), args.assembly_name)
    expect("assembly version", identity.get("version"), "1.0.0.0")
    expect("assembly type", identity.get("type"), "win32")
    level = one(root, f".//{{{ASM_V3}}}requestedExecutionLevel", "execution level")
    expect("execution level", level.get("level"), "asInvoker")
    expect("ui access", level.get("uiAccess"), "false")
    settings = f"{{{ASM_V3}}}application/{{{ASM_V3}}}windowsSettings"
    expect("dpiAwareness", one(root, f"{settings}/{{{SETTINGS_2016}}}dpiAwareness", "dpiAwareness").text,
           "PerMonitorV2")
    expect("dpiAware", one(root, f"{settings}/{{{SETTINGS_2005}}}dpiAware", "dpiAware").text, "true/pm")
    controls = one(root, f"{{{ASM_V1}}}dependency/{{{ASM_V1}}}dependentAssembly/{{{ASM_V1}}}assemblyIdentity",
                   "dependency")
    expect("dependency", controls.get("name"), "Microsoft.Windows.Common-Controls")
    expect("common controls version", controls.get("version"), "6.0.0.0")
    expect("common controls key", controls.get("publicKeyToken"), "6595b64144ccf1df")
    systems = [e.get("Id") for e in root.findall(f"{{{COMPAT}}}compatibility/{{{COMPAT}}}application/{{{COMPAT}}}supportedOS")]
    expect("supported systems", sorted(SUPPORTED_OS.get(s, s) for s in systems), sorted(SUPPORTED_OS.values()))


def check_subsystem(args):
    headers = run(args.objdump, "-p", args.file, text=True).stdout
    lines = [line.split() for line in headers.splitlines() if line.startswith("Subsystem")]
    expect("subsystem", lines[0][1:] if lines else None, ["00000002", "(Windows", "GUI)"])


def rgba(imagemagick, image):
    return run(imagemagick, str(image), "-depth", "8", "rgba:-").stdout


def check_icon(args):
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp)
        run(args.wrestool, "-x", "-t", "14", "-o", str(out), args.file)
        icons = sorted(out.glob("*.ico"))
        expect("icon groups", len(icons), 1)
        if not icons:
            return
        run(args.icotool, "-x", "-o", str(out), str(icons[0]))
        frames = {}
        for png in out.glob("*.png"):
            # icotool names frames NAME_INDEX_WxHxDEPTH.png
            width, height, _ = png.stem.rsplit("_", 1)[1].split("x")
            frames[(int(width), int(height))] = png
        sources = {}
        for png in Path(args.icons).glob("vantreo-*.png"):
            size = int(png.stem.split("-")[1])
            sources[(size, size)] = png
        expect("icon sizes", sorted(frames), sorted(sources))
        for size, png in sorted(sources.items()):
            if size in frames:
                expect(f"icon frame {size[0]}x{size[1]} is the Linux icon",
                       rgba(args.imagemagick, frames[size]) == rgba(args.imagemagick, png), True)


def check_stderr(args):
    done = subprocess.run([args.wine_run, args.file], capture_output=True, text=True, timeout=120)
    expect("probe's exit status", done.returncode, 3)
    expect("probe's line on standard error", "vantreo-probe: standard error reaches the caller" in done.stderr, True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wrestool")
    parser.add_argument("--icotool")
    parser.add_argument("--objdump")
    parser.add_argument("--imagemagick")
    parser.add_argument("--icons")
    parser.add_argument("--assembly-name")
    parser.add_argument("--stderr-probe", dest="wine_run")
    parser.add_argument("file")
    args = parser.parse_args()
    if args.wine_run:
        check_stderr(args)
    else:
        check_manifest(args)
        check_subsystem(args)
        check_icon(args)
    for failure in failures:
        print(f"FAIL {args.file}: {failure}", file=sys.stderr)
    if not failures:
        print(f"ok {args.file}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
