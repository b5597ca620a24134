#!/usr/bin/env python3
"""Lists the product folders' dependencies and checks their layers.

    tools/check-layers.py BUILD/layers/links.txt [SOURCE_ROOT]

links.txt is written by the build (cmake/Layers.cmake) from the folder
libraries' target_link_libraries: the layer order, lowest first, then one
line per folder with the folder libraries it links (and the format bindings, files that only the plug-in
files compile and that stand above every folder). The check fails when a
folder links one at its own level or above, or when the links form a cycle.
With SOURCE_ROOT it also reads every #include "folder/..." of each folder
and fails when one names a folder the folder's library does not reach
through its links (the compiler catches these only in files a library
compiles; a header that only higher folders include would slip by).
"""
import os
import re
import sys

FOLDER_INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/[^"]+"')


def read_links(path):
    order, bindings, links = [], [], {}
    with open(path) as f:
        for line in f:
            name, _, rest = line.partition(":")
            words = rest.replace(",", " ").split()
            if name == "order":
                order = words
            elif name == "bindings":
                bindings = words
            else:
                links[name.strip()] = [w.removeprefix("gnasher_") for w in words]
    return order, bindings, links


def find_cycle(links):
    state, path = {}, []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for lower in links.get(node, []):
            if state.get(lower) == "open":
                return path[path.index(lower):] + [lower]
            if lower not in state:
                cycle = visit(lower)
                if cycle:
                    return cycle
        path.pop()
        state[node] = "done"
        return None

    for node in links:
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def reach(links, folder):
    seen, todo = set(), [folder]
    while todo:
        for lower in links.get(todo.pop(), []):
            if lower not in seen:
                seen.add(lower)
                todo.append(lower)
    return seen


def include_faults(links, bindings, root):
    faults = []
    for folder in links:
        allowed = reach(links, folder) | {folder}
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".inc")):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, root)
                if any(relative == b or relative.startswith(b + "/") for b in bindings):
                    continue
                with open(path, errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = FOLDER_INCLUDE.match(line)
                        if m and m.group(1) in links and m.group(1) not in allowed:
                            faults.append(f"{relative}:{number}: includes {m.group(1)}/, "
                                          f"which {folder} does not link")
    return faults


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    order, bindings, links = read_links(argv[1])
    faults = []
    for folder in order:
        if folder in links:
            print(f"{folder:12} -> {' '.join(links[folder]) or '(none)'}")
    for folder, lowers in links.items():
        if folder not in order:
            faults.append(f"{folder}: not in the layer order")
            continue
        for lower in lowers:
            if lower not in order:
                faults.append(f"{folder} links {lower}, which is not in the layer order")
            elif order.index(lower) >= order.index(folder):
                faults.append(f"{folder} links {lower}, which is not below it")
    cycle = find_cycle(links)
    if cycle:
        faults.append("cycle: " + " -> ".join(cycle))
    if len(argv) == 3:
        faults += include_faults(links, bindings, argv[2])
    for fault in faults:
        print("layer fault: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
