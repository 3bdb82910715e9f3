#!/usr/bin/env python3
"""Fails when the includes between the project's libraries form a cycle.

A library is a folder whose CMakeLists.txt calls strovan_library(<name> ...); each source
file belongs to the library of the nearest such folder above it. An include of another
library's header is an edge from the including library to that one; any cycle among
those edges is reported with one include that makes each of its steps.
"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
skip = {'build', '.git', 'tests', 'bench', 'fuzz'}

libraries = {}  # folder (relative) -> library name
for folder, dirs, files in os.walk(root):
    dirs[:] = [d for d in dirs if d not in skip and not d.startswith('build')]
    if 'CMakeLists.txt' in files:
        with open(os.path.join(folder, 'CMakeLists.txt'), encoding='utf-8') as f:
            m = re.search(r'strovan_library\(\s*([A-Za-z0-9_]+)', f.read())
        if m:
            libraries[os.path.relpath(folder, root)] = m.group(1)


def library_of(path):
    folder = os.path.dirname(path)
    while True:
        if folder in libraries:
            return libraries[folder]
        if not folder or folder == '.':
            return None
        folder = os.path.dirname(folder)


include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
edges = {}  # (from, to) -> example "file -> header"
for folder in libraries:
    for sub, dirs, files in os.walk(os.path.join(root, folder)):
        for name in files:
            if not name.endswith(('.h', '.hpp', '.cpp', '.c')):
                continue
            path = os.path.relpath(os.path.join(sub, name), root)
            source = library_of(path)
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                for line in f:
                    m = include.match(line)
                    if not m:
                        continue
                    header = m.group(1)
                    target = None
                    if os.path.exists(os.path.join(root, header)):
                        target = library_of(header)
                    if target and target != source:
                        edges.setdefault((source, target), '%s -> %s' % (path, header))

graph = {}
for (a, b) in edges:
    graph.setdefault(a, set()).add(b)

# Tarjan's strongly connected components.
index, low, stack, on_stack, components = {}, {}, [], set(), []
counter = [0]


def visit(v):
    index[v] = low[v] = counter[0]
    counter[0] += 1
    stack.append(v)
    on_stack.add(v)
    for w in sorted(graph.get(v, ())):
        if w not in index:
            visit(w)
            low[v] = min(low[v], low[w])
        elif w in on_stack:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        component = []
        while True:
            w = stack.pop()
            on_stack.discard(w)
            component.append(w)
            if w == v:
                break
        if len(component) > 1:
            components.append(sorted(component))


sys.setrecursionlimit(10000)
for v in sorted(set(graph) | {b for s in graph.values() for b in s}):
    if v not in index:
        visit(v)

if components:
    for component in components:
        print('Include cycle between libraries: ' + ', '.join(component))
        for (a, b), example in sorted(edges.items()):
            if a in component and b in component:
                print('  %s -> %s  (%s)' % (a, b, example))
    sys.exit(1)
print('No include cycle between %d libraries.' % len(libraries))
