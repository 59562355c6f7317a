#!/usr/bin/env python3
# Include circles in a source folder (default quorvel/): between components (a header
# with the .cpp files that define its classes' members) and between folders.
#   scripts/include-circles.py [folder]   prints the circles; exit status 1 when any
import os, re, sys
root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "quorvel")
inc = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
nodes, edges = set(), {}
files = []
for d, _, fs in os.walk(root):
    for f in fs:
        if f.endswith(('.h', '.cpp')):
            files.append(os.path.relpath(os.path.join(d, f), root))
# A .cpp that defines members of a class belongs with the header that declares the
# class (CReporter's methods once lived in sixteen files).
declared = {}
for f in files:
    if f.endswith('.h'):
        for c in re.findall(r'^(?:class|struct)\s+(\w+)[^;]*$', open(os.path.join(root, f), errors='replace').read(), re.M):
            declared.setdefault(c, os.path.splitext(f)[0])
owner = {}
for f in files:
    if f.endswith('.cpp'):
        text = open(os.path.join(root, f), errors='replace').read()
        for c in re.findall(r'^[\w:<>*& ]*?\b(\w+)::~?\w+\(', text, re.M):
            if c in declared:
                owner[f] = declared[c]
                break
def node(p): return owner.get(p, os.path.splitext(p)[0])
for f in files:
    n = node(f); nodes.add(n)
    for h in inc.findall(open(os.path.join(root, f), encoding='utf-8', errors='replace').read()):
        if os.path.exists(os.path.join(root, h)) and node(h) != n:
            edges.setdefault(n, set()).add(node(h))
def sccs(nodes, edges):
    index, low, stack, on, out, i = {}, {}, [], set(), [], [0]
    sys.setrecursionlimit(10000)
    def visit(v):
        index[v] = low[v] = i[0]; i[0] += 1; stack.append(v); on.add(v)
        for w in edges.get(v, ()):
            if w not in index: visit(w); low[v] = min(low[v], low[w])
            elif w in on: low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            c = []
            while True:
                w = stack.pop(); on.discard(w); c.append(w)
                if w == v: break
            out.append(c)
    for v in sorted(nodes):
        if v not in index: visit(v)
    return [c for c in out if len(c) > 1]
cyc = sccs(nodes, edges)
print("files:", len(files), "components:", len(nodes), "circles:", len(cyc), [sorted(c) for c in cyc])
folders = {n: (n.split('/')[0] if '/' in n else '.') for n in nodes}
fe = {}
for a, bs in edges.items():
    for b in bs:
        if folders[a] != folders[b]: fe.setdefault(folders[a], set()).add(folders[b])
fc = sccs(set(folders.values()), fe)
print("folder circles:", [sorted(c) for c in fc])
print("folder edges:", {k: sorted(v) for k, v in sorted(fe.items())})
sys.exit(1 if cyc or fc else 0)
