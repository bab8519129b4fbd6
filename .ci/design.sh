#!/usr/bin/env bash
# doc/design.md kept true to src/: its folder table has a row for each
# folder of the layer check (.ci/layers.sh), whose "may include" column
# names exactly the folders the layer check lets it include, and whose files
# column names every file of the folder (as `name.ext`, or `name.*` for a
# header and its source).  Fails naming each difference.
set -euo pipefail
cd "$(dirname "$0")/.."

python3 - <<'PY'
import os
import re
import sys

layers = open(".ci/layers.sh", encoding="utf-8").read()
table = re.search(r"declare -A may=\((.*?)\n\)", layers, re.S)
if not table:
    sys.exit("design: no table `may` in .ci/layers.sh")
may = {m[1]: set(m[2].split()) for m in re.finditer(r'\[(\w+)\]="([^"]*)"', table[1])}

rows = {}
header = "| folder | purpose | may include | files |"
lines = open("doc/design.md", encoding="utf-8").read().split("\n")
if header not in lines:
    sys.exit("design: doc/design.md has no folder table (" + header + ")")
for line in lines[lines.index(header) + 2:]:
    if not line.startswith("|"):
        break
    cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
    if len(cells) != 4:
        sys.exit("design: a row of the folder table without its four cells: " + line)
    folder = cells[0].strip("`").rstrip("/")
    named = set(re.findall(r"`([^`]+)`", cells[2])) if cells[2] != "nothing" else set()
    rows[folder] = (named, set(re.findall(r"`([^`]+)`", cells[3])))

bad = []
for folder in sorted(set(may) | set(rows)):
    if folder not in rows:
        bad.append("folder %s/ has no row in doc/design.md's folder table" % folder)
        continue
    if folder not in may:
        bad.append("folder %s/ of doc/design.md is not in .ci/layers.sh" % folder)
        continue
    named, files = rows[folder]
    if named != may[folder]:
        bad.append("%s/ may include %s by doc/design.md, %s by .ci/layers.sh" %
                   (folder, " ".join(sorted(named)) or "nothing",
                    " ".join(sorted(may[folder])) or "nothing"))
    path = os.path.join("src", folder)
    for name in sorted(os.listdir(path)) if os.path.isdir(path) else []:
        stem = name.rsplit(".", 1)[0]
        if name not in files and stem + ".*" not in files:
            bad.append("src/%s/%s is not named in its row of doc/design.md" % (folder, name))
for folder in sorted(os.listdir("src")):
    if folder not in rows and folder not in may:
        bad.append("src/%s/ has no row in doc/design.md's folder table" % folder)
for line in bad:
    print("design: " + line)
if bad:
    sys.exit(1)
print("design: the folder table names every file of src/ and the layers as enforced")
PY
