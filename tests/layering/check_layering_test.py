#!/usr/bin/env python3
"""The layering check on small trees: each broken rule is named with its file and
line, and an include that keeps the rules passes."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layering.py")


def tree(files):
    root = tempfile.mkdtemp()
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as out:
            out.write(text)
    return root


def run(root, *extra):
    done = subprocess.run([sys.executable, SCRIPT, "--root", root, *extra], capture_output=True, text=True)
    return done.returncode, done.stdout


LIBRARY = {
    "quorvel/report/report_file.h": "#pragma once\n",
    "quorvel/monitor/monitor_lock.h": "#pragma once\n",
    "brennic/send/upload_module.h": "#pragma once\n",
    "include/quorvel/report_format.h": "#pragma once\n",
    "platform/unique_handle.h": "#pragma once\n",
}

CASES = [
    # name, extra files, expected exit code, expected fragment of the output
    ("companion reaching into the library", {"companions/launcher/main.cpp": '// x\n#include "report/report_file.h"\n'},
     1, 'companions/launcher/main.cpp:2: includes "report/report_file.h" (quorvel/report/report_file.h): '
        "breaks programs-use-contracts"),
    ("companion on the contracts and the platform",
     {"companions/launcher/main.cpp": '#include "quorvel/report_format.h"\n#include "platform/unique_handle.h"\n'},
     0, ""),
    ("platform reaching into a library", {"platform/text.cpp": '#include "quorvel/report_format.h"\n'},
     1, "platform/text.cpp:1: includes \"quorvel/report_format.h\" (include/quorvel/report_format.h): "
        "breaks platform-stands-alone"),
    ("brennic reaching into quorvel", {"brennic/core/a.cpp": '#include "report/report_file.h"\n'},
     1, "brennic/core/a.cpp:1: includes \"report/report_file.h\" (quorvel/report/report_file.h): "
        "breaks brennic-apart-from-quorvel"),
    ("brennic test reaching into quorvel", {"tests/brennic/core/a_test.cpp": '#include "report/report_file.h"\n'},
     1, "breaks brennic-tests-own-library"),
    ("a tool linking the library's static library",
     {"tools/reader/CMakeLists.txt": "add_executable(r r.cpp)\ntarget_link_libraries(r PRIVATE quorvel_core)\n"},
     1, 'tools/reader/CMakeLists.txt:2: links or adds "quorvel_core": breaks programs-build-no-library-source'),
    ("the report part reaching the monitor", {"quorvel/report/requests.cpp": '#include "monitor/monitor_lock.h"\n'},
     1, 'quorvel/report/requests.cpp:1: includes "monitor/monitor_lock.h" (quorvel/monitor/monitor_lock.h): '
     "breaks report-never-reaches-monitor-or-traps"),
]


def main():
    failures = 0
    for name, extra, code, fragment in CASES:
        root = tree({**LIBRARY, **extra})
        got_code, output = run(root)
        if got_code != code or fragment not in output:
            failures += 1
            print(f"FAIL {name}: exit {got_code} (wanted {code}), output:\n{output}")
    print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
