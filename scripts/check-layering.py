#!/usr/bin/env python3
"""Checks the layering rules of the source tree (README.md, "Layout").

Every quoted #include of a C or C++ file is resolved to a file of the tree the way
the build's include paths find it, then checked against the rules below; a CMake
rule checks what the companions, tools and demo link. Prints one line per broken
rule: the file, the line, the include and the rule. Exit code 1 when a rule is
broken, 0 otherwise.

  scripts/check-layering.py [--root DIR] [--summary]

--root     the tree to check (default: the one this script is in)
--summary  one line per rule: how many includes break it
"""
import argparse
import fnmatch
import os
import re
import sys

# Each rule: name, the files it covers (path patterns), and either the only places
# those files may include ("only") or places they must never include ("never").
# A place is a path pattern relative to the root; "{own}" is the covered file's
# own top folder pair (companions/client, tools/report_reader, ...).
RULES = [
    {
        "name": "programs-use-contracts",
        "text": "a companion, tool or the demo includes only include/, platform/, its own folder and the programs' "
                "shared libraries (companions/shared, companions/delivery, tools/report_reader), never library internals",
        "files": ["companions/*", "tools/*", "demo/*"],
        "only": ["include/*", "platform/*", "{own}/*", "companions/shared/*", "companions/delivery/*",
                 "tools/report_reader/*"],
    },
    {
        "name": "platform-stands-alone",
        "text": "platform/ includes nothing of the project but itself",
        "files": ["platform/*"],
        "only": ["platform/*"],
    },
    {
        "name": "contracts-stand-alone",
        "text": "include/ includes only include/",
        "files": ["include/*"],
        "only": ["include/*"],
    },
    {
        "name": "brennic-apart-from-quorvel",
        "text": "brennic never includes quorvel",
        "files": ["brennic/*"],
        "never": ["quorvel/*", "include/quorvel.h", "include/quorvel/*"],
    },
    {
        "name": "quorvel-apart-from-brennic",
        "text": "quorvel never includes brennic",
        "files": ["quorvel/*"],
        "never": ["brennic/*", "include/brennic.h", "include/brennic/*"],
    },
    {
        "name": "libraries-above-programs",
        "text": "a library never includes a companion, tool, test or the demo",
        "files": ["quorvel/*", "brennic/*", "platform/*", "include/*"],
        "never": ["companions/*", "tools/*", "tests/*", "demo/*", "bench/*"],
    },
    {
        "name": "quorvel-tests-own-library",
        "text": "Quorvel's tests include include/, platform/, tests/, Quorvel's internals and the report reader",
        "files": ["tests/quorvel/*"],
        "only": ["include/*", "platform/*", "tests/*", "quorvel/*", "tools/report_reader/*"],
    },
    {
        "name": "brennic-tests-own-library",
        "text": "Brennic's tests include include/, platform/, tests/ and Brennic's internals",
        "files": ["tests/brennic/*"],
        "only": ["include/*", "platform/*", "tests/*", "brennic/*"],
    },
    {
        "name": "program-tests-own-program",
        "text": "tests of the companions and host programs include include/, platform/, tests/ and the program they test",
        "files": ["tests/delivery/*", "tests/crash_dialog/*", "tests/support/*", "tests/package/*"],
        "only": ["include/*", "platform/*", "tests/*", "companions/delivery/*", "companions/client/*",
                 "companions/shared/*", "tools/report_reader/*"],
    },
    {
        "name": "test-hosts-own-library",
        "text": "the child host programs include include/, platform/, tests/ and the internals of the library they drive",
        "files": ["tests/hosts/*"],
        "only": ["include/*", "platform/*", "tests/*", "quorvel/*", "brennic/*"],
    },
    # Quorvel's inside.
    {
        "name": "config-never-reaches-report",
        "text": "quorvel/config includes nothing from report/, handoff/, monitor/, traps/ or the reporter",
        "files": ["quorvel/config/*"],
        "never": [
            "quorvel/report/*", "quorvel/handoff/*", "quorvel/monitor/*", "quorvel/traps/*", "quorvel/reporter.h"
        ],
    },
    {
        "name": "traps-never-reach-monitor",
        "text": "quorvel/traps never includes monitor/",
        "files": ["quorvel/traps/*"],
        "never": ["quorvel/monitor/*"],
    },
    {
        "name": "report-never-reaches-monitor-or-traps",
        "text": "quorvel/report never includes monitor/ or traps/",
        "files": ["quorvel/report/*"],
        "never": ["quorvel/monitor/*", "quorvel/traps/*"],
    },
    {
        "name": "monitor-never-reaches-traps",
        "text": "quorvel/monitor never includes traps/",
        "files": ["quorvel/monitor/*"],
        "never": ["quorvel/traps/*"],
    },
    {
        "name": "part-headers-below-reporter",
        "text": "no header of a part (config/, report/, handoff/, monitor/, traps/) includes reporter.h: no circle through it",
        "files": ["quorvel/config/*.h", "quorvel/report/*.h", "quorvel/handoff/*.h", "quorvel/monitor/*.h", "quorvel/traps/*.h"],
        "never": ["quorvel/reporter.h"],
    },
]

# What the programs on the other side of the contracts link and where they look for
# headers: never a library's static library or source folder.
CMAKE_RULE = {
    "name": "programs-build-no-library-source",
    "text": "no companion, tool or demo target links a library's static library or adds its sources",
    "files": ["companions/*/CMakeLists.txt", "companions/CMakeLists.txt", "tools/*/CMakeLists.txt",
              "tools/CMakeLists.txt", "demo/CMakeLists.txt"],
    "pattern": re.compile(r"\bquorvel_core\b|\bbrennic_core\b|\$\{PROJECT_SOURCE_DIR\}/(quorvel|brennic)\b"),
}

SOURCE_FOLDERS = ["quorvel", "brennic", "platform", "include", "companions", "tools", "demo", "tests", "bench"]
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def walk(root, folders, match):
    for folder in folders:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                path = os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/")
                if match(path):
                    yield path


def search_roots(root):
    # The folders the build puts on include paths, in the order a lookup meets them.
    roots = ["", "include", "quorvel", "brennic", "tests", "tests/support", "tests/quorvel", "tests/brennic",
             "tools/report_reader", "companions/shared"]
    companions = os.path.join(root, "companions")
    if os.path.isdir(companions):
        roots += ["companions/" + name for name in sorted(os.listdir(companions))]
    return roots


def resolve(root, roots, including, name):
    """The tree path a quoted include finds, or None for a header outside the tree."""
    own = os.path.dirname(including)
    for base in [own] + roots:
        candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if candidate.startswith("../"):
            continue
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def matches(path, patterns):
    return any(fnmatch.fnmatchcase(path, pattern) for pattern in patterns)


def own_folder(path):
    """companions/client for companions/client/x.cpp, demo for demo/x.cpp."""
    parts = path.split("/")
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def breaks(rule, path, target):
    own = own_folder(path)
    if "only" in rule:
        return not matches(target, [p.replace("{own}", own) for p in rule["only"]])
    return matches(target, [p.replace("{own}", own) for p in rule["never"]])


def check(root):
    roots = search_roots(root)
    found = []  # (rule, file, line, include, target)
    rules = RULES
    for path in walk(root, SOURCE_FOLDERS, lambda p: p.endswith(SOURCE_SUFFIXES)):
        covering = [r for r in rules if matches(path, r["files"])]
        if not covering:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(root, roots, path, m.group(1))
                if target is None or target == path:
                    continue
                for rule in covering:
                    if breaks(rule, path, target):
                        found.append((rule, path, number, m.group(1), target))
    for path in walk(root, ["companions", "tools", "demo"], lambda p: matches(p, CMAKE_RULE["files"])):
        with open(os.path.join(root, path), encoding="utf-8") as cmake:
            for number, line in enumerate(cmake, 1):
                m = CMAKE_RULE["pattern"].search(line.split("#", 1)[0])
                if m:
                    found.append((CMAKE_RULE, path, number, m.group(0), None))
    return found


def main():
    parser = argparse.ArgumentParser(description="Checks the layering rules of the source tree.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--summary", action="store_true", help="one line per rule with its count")
    args = parser.parse_args()

    found = check(args.root)
    for rule, path, number, include, target in found:
        via = f" ({target})" if target and target != include else ""
        kind = "links or adds" if target is None else "includes"
        print(f"{path}:{number}: {kind} \"{include}\"{via}: breaks {rule['name']}: {rule['text']}")
    if args.summary:
        for rule in RULES + [CMAKE_RULE]:
            count = sum(1 for f in found if f[0] is rule)
            state = "broken" if count else "kept"
            print(f"{state:6} {count:4}  {rule['name']}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
