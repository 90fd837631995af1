#!/usr/bin/env python3
"""Sorts each target's sources into unity batches that can be compiled as one translation unit.

Arguments: a file of "target<TAB>source path" lines, and the most sources a batch holds.
Output: one "target|source|batch number" line per source. Two sources that define the same
file-local name (in an anonymous namespace, static, a namespace-scope constant, alias or typedef,
or a macro) go to different batches, since one translation unit cannot hold both; a source with
a using-directive at namespace scope (other than std's) is the last of its batch, so that the
directive reaches no other source. The scan reads declarations at namespace scope line by line;
it need not be exact, only find the names that clash (a clash it misses fails the build with
"redefinition of", and the source goes to KWL_UNITY_SKIPS).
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
ALIAS = DECLARATIONS[1]
TYPEDEF = re.compile(r'^\s*typedef\s.*?\b(\w+)\s*;')
# A using-directive at namespace scope reaches every later source of its batch.
USING_DIRECTIVE = re.compile(r'^\s*using\s+namespace\s+(?!std\b)[\w:]+\s*;')
TOKENS = re.compile(r'namespace\s*(\w*(?:::\w+)*)\s*\{|\{|\}')
NOT_NAMES = {'if', 'for', 'while', 'switch', 'return', 'operator', 'main', 'TEST', 'TEST_F', 'TEST_P'}


def code_of(line):
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(?:\\.|[^'\\])*'", "''", line)
    return re.sub(r'//.*', '', line)


def local_names(path):
    """The file-local names of a source, and whether it has a using-directive at namespace scope."""
    names = set()
    directive = False
    scopes = []  # 'ns' for a named namespace, 'anon' for an anonymous one, 'b' for any other block
    in_comment = False
    try:
        lines = open(path, encoding='utf-8', errors='replace').readlines()
    except OSError:
        return names, directive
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
            if USING_DIRECTIVE.match(line):
                directive = True
            # An alias or typedef at namespace scope belongs to its translation unit alone.
            alias = ALIAS.match(line) or TYPEDEF.match(line)
            if alias:
                names.add(alias.group(1))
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
    return names, directive


def main():
    listing_path, batch_size = sys.argv[1], int(sys.argv[2])
    targets = collections.OrderedDict()
    with open(listing_path, encoding='utf-8') as listing:
        for line in listing:
            target, _, source = line.rstrip('\n').partition('\t')
            targets.setdefault(target, []).append(source)
    for target, sources in targets.items():
        # [names defined, number of sources, closed]; a source with a using-directive closes its
        # batch, so that it comes last there (a batch holds its sources in the target's order).
        batches = []
        for source in sources:
            names, directive = local_names(source)
            for index, batch in enumerate(batches):
                if not batch[2] and batch[1] < batch_size and not names & batch[0]:
                    break
            else:
                index = len(batches)
                batches.append([set(), 0, False])
            batches[index][0] |= names
            batches[index][1] += 1
            batches[index][2] = directive
            print(f'{target}|{source}|{index}')


if __name__ == '__main__':
    main()
