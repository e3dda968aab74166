#!/usr/bin/env python3
"""The README's and docs/'s pictures and links, as a reader follows them.

- Every picture a page shows is one that make docs-images writes (scripts/docs-images.sh --list),
  and is in docs/images/; docs/images/ holds nothing else.
- Each file docs-images.sh copies is written by the code it names: a demo snapshot by a
  `snapshot` line of scenarios/demo.scn or by scripts/demo.sh, a workbench screenshot by a
  browser test's screenshotFile(SUFFIX).
- Every link to a file of the checkout reaches it, and every #anchor a heading of its page.

Usage: docs_test.py SOURCE_DIR
"""

import glob
import os
import re
import subprocess
import sys

src = sys.argv[1]
failures = []


def read(path):
    with open(os.path.join(src, path), encoding="utf-8") as f:
        return f.read()


pages = ["README.md", "CHANGELOG.md"] + sorted(
    os.path.relpath(p, src) for p in glob.glob(os.path.join(src, "docs", "*.md")))
listed = subprocess.run([os.path.join(src, "scripts", "docs-images.sh"), "--list"],
                        check=True, capture_output=True, text=True).stdout.split()
names = {os.path.basename(p) for p in listed}

# Each listed file is written by the code it comes from.
demo_script = read("scenarios/demo.scn")
demo_sh = read("scripts/demo.sh")
browser_tests = "".join(read(os.path.relpath(p, src))
                        for p in glob.glob(os.path.join(src, "tests", "browser", "*.mjs")))
for path in listed:
    name = os.path.basename(path)
    if path.startswith("demo-out/"):
        made = re.search(r"^snapshot %s\b" % re.escape(name), demo_script, re.M) or (
            "demo-out/" + name) in demo_sh
    elif path.startswith("build/win32/workbench"):
        suffix = name[len("workbench"):-len(".png")]
        made = ("screenshotFile('%s')" % suffix) in browser_tests
    else:
        made = False
    if not made:
        failures.append("scripts/docs-images.sh copies %s, which nothing writes" % path)


def slug(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(page):
    seen = {}
    found = set()
    in_code = False
    for line in read(page).splitlines():
        if line.startswith("```"):
            in_code = not in_code
        if in_code:
            continue
        m = re.match(r"#+ (.*)", line)
        if m:
            s = slug(m.group(1))
            n = seen.get(s, 0)
            seen[s] = n + 1
            found.add(s if n == 0 else "%s-%d" % (s, n))
    return found


link = re.compile(r"(!?)\[[^\]]*\]\(([^)\s]+)\)")
for page in pages:
    text = re.sub(r"```.*?```", "", read(page), flags=re.S)
    for bang, target in link.findall(text):
        if re.match(r"[a-z]+:", target):
            continue
        where = "%s: %s" % (page, target)
        path, _, anchor = target.partition("#")
        file = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if bang:
            if os.path.basename(file) not in names:
                failures.append("%s: a picture that make docs-images does not make" % where)
            if os.path.dirname(file) != os.path.join("docs", "images"):
                failures.append("%s: a picture outside docs/images/" % where)
        if not os.path.exists(os.path.join(src, file)):
            failures.append("%s: no such file" % where)
        elif anchor and file.endswith(".md") and anchor not in anchors(file):
            failures.append("%s: %s has no heading #%s" % (where, file, anchor))

for f in sorted(os.listdir(os.path.join(src, "docs", "images"))):
    if f not in names:
        failures.append("docs/images/%s: a picture make docs-images does not make" % f)

for f in failures:
    print("FAIL " + f)
print("%d pages, %d pictures listed: %s" % (len(pages), len(names),
                                            "FAILED" if failures else "ok"))
sys.exit(1 if failures else 0)
