#!/usr/bin/env python3
"""Sorts each target's sources into unity batches that can be compiled as one translation unit.

Arguments: a file of "target<TAB>source path" lines, and the most sources a batch holds.
Output: one "target|source|batch number" line per source. Two sources that define the same
file-local name (in an anonymous namespace, static, a namespace-scope constant or a macro) go
to different batches, since one translation unit cannot hold both. The scan reads declarations
at namespace scope line by line; it need not be exact, only find the names that clash (a clash
it misses fails the build with "redefinition of", and the source goes to KWL_UNITY_SKIPS).
"""
import collections
import re
import sys

DECLARATIONS = [
    re.compile(r'^\s*(?:struct|class|enum class|enum|union)\s+(\w+)\s*(?:final\s*)?[:{]'),
    re.compile(r'^\s*using\s+(\w+)\s*='),
    re.compile(r'^\s*(?:static\s+)?(?:inline\s+)?(?:constexpr|const)\s+[\w:<>,\s\*&]+?\b(\w+)\s*(?:=|\{|\[)'),
    re.compile(r'^\s*(?:static\s+)?(?:inline\s+)?(?:constexpr\s+)?(?:[\w:]+(?:<[^;()]*>)?[\s\*&]+)+(\w+)\s*\((?!.*;\s*$)'),
]
CONSTANT = DECLARATIONS[2]
MACRO = re.compile(r'^\s*#\s*define\s+(\w+)')
TOKENS = re.compile(r'namespace\s*(\w*(?:::\w+)*)\s*\{|\{|\}')
NOT_NAMES = {'if', 'for', 'while', 'switch', 'return', 'operator', 'main', 'TEST', 'TEST_F', 'TEST_P'}


def code_of(line):
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(?:\\.|[^'\\])*'", "''", line)
    return re.sub(r'//.*', '', line)


def local_names(path):
    names = set()
    scopes = []  # 'ns' for a named namespace, 'anon' for an anonymous one, 'b' for any other block
    in_comment = False
    try:
        lines = open(path, encoding='utf-8', errors='replace').readlines()
    except OSError:
        return names
    for raw in lines:
        line = code_of(raw)
        if in_comment:
            if '*/' not in line:
                continue
            line = line.split('*/', 1)[1]
            in_comment = False
        line = re.sub(r'/\*.*?\*/', '', line)
        if '/*' in line:
            line = line.split('/*')[0]
            in_comment = True
        macro = MACRO.match(line)
        if macro:
            names.add('#' + macro.group(1))
            continue
        if all(s in ('ns', 'anon') for s in scopes):
            for pattern in DECLARATIONS:
                m = pattern.match(line)
                if not m:
                    continue
                name = m.group(1)
                if name not in NOT_NAMES and ('anon' in scopes or re.match(r'^\s*static\b', line)
                                              or (pattern is CONSTANT and 'extern' not in line)):
                    names.add(name)
                break
        for token in TOKENS.finditer(line):
            text = token.group(0)
            if text.startswith('namespace'):
                scopes.append('anon' if token.group(1) == '' else 'ns')
            elif text == '{':
                scopes.append('b')
            elif scopes:
                scopes.pop()
    return names


def main():
    listing_path, batch_size = sys.argv[1], int(sys.argv[2])
    targets = collections.OrderedDict()
    with open(listing_path, encoding='utf-8') as listing:
        for line in listing:
            target, _, source = line.rstrip('\n').partition('\t')
            targets.setdefault(target, []).append(source)
    for target, sources in targets.items():
        batches = []  # [names defined, number of sources]
        for source in sources:
            names = local_names(source)
            for index, batch in enumerate(batches):
                if batch[1] < batch_size and not names & batch[0]:
                    break
            else:
                index = len(batches)
                batches.append([set(), 0])
            batches[index][0] |= names
            batches[index][1] += 1
            print(f'{target}|{source}|{index}')


if __name__ == '__main__':
    main()
