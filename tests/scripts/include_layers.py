#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The #include lines of src/ point one way, and no files include each other in a ring.

A node is a source file with its own header (console/shell.cpp and console/shell.h are
the node console/shell); a header or a source file without its partner is a node of its
own. An include is a fault when it goes against the layers:

- folders: format/ includes nothing of console/ or convert/; console/ and convert/ include
  format/ and nothing of each other;
- inside console/, the layers of FILE_LAYERS below: a node includes nodes of its own
  layer or of the layers under it, never one above;
- an include is written with its folder ("format/heap.h") and names a file of src/, or a
  header that the build generates.

A ring of nodes that include each other, in any folder, is a fault too, whatever the
layers say. With --graph the script prints the node graph instead of checking it.
"""

import argparse
import pathlib
import re
import sys

# What each folder may include besides itself.
FOLDERS = {
    "format": set(),
    "console": {"format"},
    "convert": {"format"},
}

# The console's layers, from the top: each may include its own layer and those below.
# The query, under the program, reads a file through the format library alone. The shell
# runs the commands, the commands use the list, everything reads the console,
# and the end of input and the terminal lie at the bottom; where a lower layer must call
# up (Tab completion of last names, the quit at the end of input), the shell hands it a
# function.
FILE_LAYERS = [
    ("program", ["console/main"]),
    ("query", ["console/query"]),
    ("shell", ["console/shell"]),
    ("commands", ["console/contact_dialogue", "console/file_commands",
                  "console/unsaved_rescue"]),
    ("kept files", ["console/file_watch"]),
    ("list", ["console/contact_list", "console/contact_list_internal", "console/contact_batch",
              "console/batch_groups", "console/contact_walk"]),
    ("console input", ["console/console_input", "console/load_source"]),
    ("end of input", ["console/program_end"]),
    ("terminal", ["console/terminal_input", "console/end_of_input_hook"]),
    ("screen", ["console/screen_text"]),
    ("signals", ["console/session_signals"]),
]

# Headers that the build writes (src/version.h.in becomes version.h).
GENERATED = {"version.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def node_of(relative):
    """console/shell.cpp and console/shell.h -> console/shell."""
    return str(pathlib.PurePosixPath(relative).with_suffix(""))


def read_includes(src):
    """{node: [(file, line number, included node)]} for every quoted include in src/,
    and the faults of includes that name no file of src/ with their folder."""
    edges = {}
    faults = []
    files = sorted(p for p in src.rglob("*") if p.suffix in (".cpp", ".h"))
    for path in files:
        relative = path.relative_to(src).as_posix()
        node = node_of(relative)
        edges.setdefault(node, [])
        for number, line in enumerate(path.read_text().splitlines(), 1):
            found = INCLUDE.match(line)
            if not found:
                continue
            name = found.group(1)
            where = f"{relative}:{number}"
            if (src / name).is_file():
                edges[node].append((where, node_of(name)))
            elif name in GENERATED:
                continue
            elif (path.parent / name).is_file():
                faults.append(f"{where}: includes \"{name}\" without its folder")
            else:
                faults.append(f"{where}: includes \"{name}\", which is no file of src/")
    return edges, faults


def layer_table():
    layers = {}
    for rank, (name, nodes) in enumerate(FILE_LAYERS):
        for node in nodes:
            layers[node] = (rank, name)
    return layers


def direction_faults(edges):
    layers = layer_table()
    faults = []
    for node in sorted(edges):
        folder = node.split("/")[0]
        if folder not in FOLDERS:
            faults.append(f"{node}: the folder {folder}/ has no place in the folder table")
            continue
        if folder == "console" and node not in layers:
            faults.append(f"{node}: has no layer in the console's layer table")
        for where, target in edges[node]:
            to_folder = target.split("/")[0]
            if to_folder != folder and to_folder not in FOLDERS[folder]:
                faults.append(f"{where}: {folder}/ includes {target}, of {to_folder}/")
            elif node in layers and target in layers and layers[target][0] < layers[node][0]:
                faults.append(f"{where}: includes {target}: the layer '{layers[target][1]}' "
                              f"is above '{layers[node][1]}'")
    for node in sorted(layers):
        if node not in edges:
            faults.append(f"{node}: in the layer table, but no such file in src/")
    return faults


def rings(edges):
    """The strongly connected groups of more than one node (Tarjan), each sorted."""
    index = {}
    low = {}
    stack = []
    on_stack = set()
    found = []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for _, target in edges.get(node, []):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def ring_path(edges, group):
    """One way round the ring from its first node, with the include lines taken."""
    members = set(group)
    start = group[0]
    paths = {start: []}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for where, target in edges[node]:
            if target not in members or target == node:
                continue
            step = f"{where} includes {target}"
            if target == start:
                return paths[node] + [step]
            if target not in paths:
                paths[target] = paths[node] + [step]
                queue.append(target)
    return []


def ring_faults(edges):
    faults = []
    groups = rings(edges)
    for group in groups:
        faults.append(f"a ring of {len(group)} nodes: {', '.join(group)}; "
                      f"round it: {', then '.join(ring_path(edges, group))}")
    return faults


def print_graph(edges):
    for node in sorted(edges):
        targets = sorted({target for _, target in edges[node] if target != node})
        print(f"{node} -> {' '.join(targets) if targets else '(nothing)'}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program")
    parser.add_argument("--build-dir")
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--graph", action="store_true", help="print the node graph")
    args = parser.parse_args()
    src = pathlib.Path(args.source_dir) / "src"
    edges, faults = read_includes(src)
    if args.graph:
        print_graph(edges)
        return
    faults += direction_faults(edges)
    faults += ring_faults(edges)
    for fault in faults:
        print(fault)
    includes = sum(len(targets) for targets in edges.values())
    print(f"{len(edges)} nodes, {includes} includes, faults: {len(faults)}")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
