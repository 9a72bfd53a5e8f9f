#!/usr/bin/env python3
"""Manual pages and shell completions of quillo and quillo-viewer, made from what the
programs themselves say: `quillo --describe` (every command, its help and the options it
declares) and `quillo-viewer --help`. Run by the build, so they never fall behind.

    gen_docs.py --quillo PATH [--viewer PATH] --out DIR

writes DIR/quillo.1 (and .1.gz), DIR/quillo.bash, DIR/_quillo and, with --viewer, the same
for quillo-viewer. A declared option that its command's help does not describe stops the build.
"""
import argparse
import gzip
import json
import os
import re
import subprocess
import sys

# "  --name ARG, --other ARG   description": a term, two or more spaces, its description.
TERM_LINE = re.compile(r"^(  \S.*?)(?: {2,}|$)(.*)$")
# An option's term may also end at a single space: "  --hash KIND digest of ...".
OPTION_TERM = re.compile(r"^  ((?:--?[a-z][\w-]*(?:[ =](?:[A-Z][^\s,]*|[a-z0-9]+(?:\|[a-z0-9]+)+))?(?:, )?)+) +(\S.*)$")
OPTION = re.compile(r"--([a-z][a-z0-9-]*)(?:[ =]([^\s,]+))?")
HEADER = re.compile(r"^([A-Z][A-Za-z ]*):$")


def run(argv):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8")
    return subprocess.run(argv, check=True, capture_output=True, text=True, env=env).stdout


# ---- roff ---------------------------------------------------------------------------------

def escape(text):
    text = text.replace("\\", "\\e")
    # Option names are minus signs, not hyphens, so that they can be searched for and pasted.
    text = re.sub(r"(?<![\w-])--?(?=[\w\[])", lambda m: m.group(0).replace("-", "\\-"), text)
    return text


def line(text):
    text = escape(text)
    return "\\&" + text if text[:1] in (".", "'") else text


def term_roff(term):
    """Bold option and key names, italic upper-case arguments (of options only: a key
    named F is no argument)."""
    options = term.strip().startswith("-")
    out = []
    for piece in re.split(r"(\s+|,\s*)", term.strip()):
        if not piece or piece.isspace() or piece.startswith(","):
            out.append(piece)
        elif piece.startswith("-"):
            name, _, arg = piece.partition("=")
            out.append("\\fB" + escape(name) + "\\fR" + ("=\\fI" + escape(arg) + "\\fR" if arg else ""))
        elif options and re.fullmatch(r"[A-Z][A-Z0-9_.:\[\]]*", piece):
            out.append("\\fI" + escape(piece) + "\\fR")
        else:
            out.append("\\fB" + escape(piece) + "\\fR")
    return "".join(out)


def term_match(text):
    """(term, description) of a term line: an option, a key, a file, a variable."""
    if text.startswith("   "):
        return None
    m = OPTION_TERM.match(text)
    if not m:
        m = TERM_LINE.match(text)
        if not m or not m.group(2) or m.group(1).lstrip().startswith(("{", '"')):
            return None
    return m


def render(lines, literal=False):
    """Help text to roff: paragraphs, term lists (options, keys, files) and literal blocks
    (JSON shapes, examples)."""
    out = []
    i = 0
    in_list = False  # the last thing written is a term's entry
    while i < len(lines):
        text = lines[i]
        if not text.strip():
            out.append(".PP")
            in_list = False
            i += 1
            continue
        indented = text.startswith(" ")
        m = term_match(text) if indented and not literal else None
        if m:
            term, desc = m.group(1), [m.group(2)]
            i += 1
            # The description goes on in the lines indented deeper than the terms.
            while i < len(lines) and lines[i].startswith("    "):
                desc.append(lines[i].strip())
                i += 1
            out += [".TP", term_roff(term), line(" ".join(desc))]
            in_list = True
            continue
        if indented:
            block = []
            while i < len(lines) and lines[i].startswith(" ") and not (block and not literal and term_match(lines[i])):
                block.append(lines[i][2:] if lines[i].startswith("  ") else lines[i])
                i += 1
            out += [".PP", ".nf", ".RS 4"] + [line(b) for b in block] + [".RE", ".fi", ".PP"]
            continue
        if in_list:
            out.append(".PP")
            in_list = False
        out.append(line(text))
        i += 1
    # No paragraph breaks in a row, none at the ends.
    cleaned = []
    for item in out:
        if item == ".PP" and (not cleaned or cleaned[-1] == ".PP"):
            continue
        cleaned.append(item)
    while cleaned and cleaned[-1] == ".PP":
        cleaned.pop()
    return cleaned


def sections(text):
    """Splits help text at its "Name:" header lines: [(None, lines), ("Name", lines), ...].
    A paragraph that begins "Exit status:" is a section of its own."""
    result = [(None, [])]
    for text_line in text.rstrip("\n").split("\n"):
        m = HEADER.match(text_line)
        if m:
            result.append((m.group(1), []))
            continue
        if text_line.startswith("Exit status:"):
            result.append(("Exit status", [text_line[len("Exit status:"):].strip()]))
            continue
        result[-1][1].append(text_line)
    return result


def usage_split(text):
    """The "usage:" lines (and their continuations) and the rest of a help text."""
    lines = text.rstrip("\n").split("\n")
    synopsis = []
    while lines and (lines[0].startswith("usage:") or (synopsis and lines[0].startswith(" "))):
        synopsis.append(lines.pop(0))
    return [s.replace("usage:", "", 1).strip() for s in synopsis], lines


def synopsis_roff(synopsis):
    return [".nf"] + [term_roff_synopsis(s) for s in synopsis] + [".fi"]


def term_roff_synopsis(text):
    words = text.split(" ")
    out = []
    for n, w in enumerate(words):
        if n == 0:
            out.append("\\fB" + escape(w) + "\\fR")
        else:
            out.append(re.sub(r"(--?[a-z][\w-]*)", lambda m: "\\fB" + m.group(1).replace("-", "\\-") + "\\fR",
                              w.replace("\\", "\\e")))
    return " ".join(out)


def header(name, version, title):
    return [
        '.\\" Made by gen_docs.py from the program\'s own help; edit the help, not this page.',
        '.TH %s 1 "" "%s %s" "%s"' % (name.upper().replace("-", "\\-"), name, version, title),
        ".SH NAME",
        "%s \\- %s" % (name.replace("-", "\\-"), title[0].lower() + title[1:]),
    ]


# ---- options of a help text -------------------------------------------------------------------

def described_options(text):
    """{name: (argument or None, first line of its description)} of the term lines of a help text."""
    found = {}
    for text_line in text.split("\n"):
        m = term_match(text_line)
        if not m or not m.group(1).strip().startswith("--"):
            continue
        for om in OPTION.finditer(m.group(1)):
            found.setdefault(om.group(1), (om.group(2), m.group(2).strip()))
    # The synopsis may list an option's values where its line names only their kind.
    for om in re.finditer(r"--([a-z][a-z0-9-]*) ([a-z0-9]+(?:\|[a-z0-9]+)+)", text):
        if om.group(1) in found:
            found[om.group(1)] = (om.group(2), found[om.group(1)][1])
    return found


def value_kind(argument, description="", synopsis=""):
    """How a shell completes an option's value: ("words", [...]), ("dirs",), ("files",) or ("none",)."""
    if not argument:
        return ("none",)
    if "|" in argument:
        return ("words", argument.split("|"))
    names = re.findall(r"\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b", description)
    if len(names) >= 3:  # "ZK_UPCM8 (default), ZK_SPCM8, ..."
        return ("words", names)
    numbers = re.search(r"\b(\d+)-(\d+)\b", description)
    if re.fullmatch(r"[A-Z]", argument) and numbers and 0 < int(numbers.group(2)) - int(numbers.group(1)) <= 16:
        return ("words", [str(n) for n in range(int(numbers.group(1)), int(numbers.group(2)) + 1)])
    if argument == "DIR":
        return ("dirs",)
    if argument in ("F", "FILE") or "." in argument or argument.startswith("OUT") or argument.startswith("REC"):
        return ("files",)
    return ("none",)


# ---- quillo -----------------------------------------------------------------------------------

def quillo_page(d):
    parts = sections(d["help"])
    synopsis, _ = usage_split(d["help"])
    page = header("quillo", d["version"], "Read, decode and export DVR recordings")
    page += [".SH SYNOPSIS"] + synopsis_roff(synopsis + ["quillo --help | --version", "quillo COMMAND --help"])
    intro = [l for l in parts[0][1] if not l.startswith("usage:")]
    page += [".SH DESCRIPTION"] + render(intro)
    page += [".SH COMMANDS"]
    for c in d["commands"]:
        csyn, rest = usage_split(c["usage"])
        page += [".SS %s" % escape(c["name"]), line(c["summary"][0].upper() + c["summary"][1:] + "."), ".PP"]
        page += synopsis_roff(csyn) + [".PP"] + render(rest)
    for name, body in parts[1:]:
        if name == "Commands":
            continue
        title = {"Options": "OPTIONS", "Exit status": "EXIT STATUS", "Examples": "EXAMPLES"}.get(name, name.upper())
        page += [".SH " + title] + render(body, literal=(name == "Examples"))
    page += [".SH SEE ALSO", "\\fBquillo\\-viewer\\fR(1)"]
    return "\n".join(page) + "\n"


def check_described(d):
    missing = []
    for c in d["commands"]:
        described = described_options(c["usage"])
        for o in c["options"]:
            if o["name"] not in described:
                missing.append("quillo %s --%s" % (c["name"], o["name"]))
    if missing:
        sys.exit("gen_docs: options without a line in their command's help: " + ", ".join(missing))


def bash_value_case(options, described):
    cases = []
    for o in options:
        if not o["value"]:
            continue
        kind = value_kind(*described.get(o["name"], (None, "")))
        if kind[0] == "words":
            action = 'COMPREPLY=($(compgen -W "%s" -- "$cur"))' % " ".join(kind[1])
        elif kind[0] == "dirs":
            action = 'compopt -o filenames; COMPREPLY=($(compgen -d -- "$cur"))'
        elif kind[0] == "files":
            action = 'compopt -o filenames; COMPREPLY=($(compgen -f -- "$cur"))'
        else:
            action = "COMPREPLY=()"
        cases.append("        --%s) %s; return ;;" % (o["name"], action))
    return cases


def quillo_bash(d):
    names = " ".join(c["name"] for c in d["commands"])
    out = [
        "# bash completion for quillo. Made by gen_docs.py from `quillo --describe`.",
        "_quillo() {",
        '    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}',
        "    if ((COMP_CWORD == 1)); then",
        '        COMPREPLY=($(compgen -W "%s --help --version --describe" -- "$cur"))' % names,
        "        return",
        "    fi",
        "    local options",
        '    case ${COMP_WORDS[1]} in',
    ]
    for c in d["commands"]:
        described = described_options(c["usage"])
        out.append("    %s)" % c["name"])
        out.append('        options="%s --help"' % " ".join("--" + o["name"] for o in c["options"]))
        value_cases = bash_value_case(c["options"], described)
        if value_cases:
            out.append('        case $prev in')
            out += ["    " + v for v in value_cases]
            out.append("        esac")
        out.append("        ;;")
    out += [
        "    *) return ;;",
        "    esac",
        '    if [[ $cur == -* ]]; then',
        '        COMPREPLY=($(compgen -W "$options" -- "$cur"))',
        "    else",
        '        compopt -o filenames',
        '        COMPREPLY=($(compgen -f -- "$cur"))',
        "    fi",
        "}",
        "complete -F _quillo quillo",
    ]
    return "\n".join(out) + "\n"


def zsh_escape(text):
    return text.replace("\\", "\\\\").replace("'", "'\\''").replace("[", "\\[").replace("]", "\\]").replace(":", "\\:")


def zsh_option(name, value, described):
    argument, desc = described.get(name, (None, ""))
    spec = "--%s" % name
    if not value:
        return "'%s[%s]'" % (spec, zsh_escape(desc))
    kind = value_kind(argument, desc)
    action = {"words": "(%s)" % " ".join(kind[1]) if kind[0] == "words" else "", "dirs": "_files -/",
              "files": "_files", "none": " "}[kind[0]]
    return "'%s=[%s]:%s:%s'" % (spec, zsh_escape(desc), zsh_escape(argument or "value"), action)


def quillo_zsh(d):
    out = [
        "#compdef quillo",
        "# zsh completion for quillo. Made by gen_docs.py from `quillo --describe`.",
        "local -a commands",
        "commands=(",
    ]
    out += ["  '%s:%s'" % (c["name"], zsh_escape(c["summary"])) for c in d["commands"]]
    out += [
        ")",
        "if (( CURRENT == 2 )); then",
        "  _describe -t commands 'quillo command' commands",
        "  _arguments '--help[describe the commands]' '--version[versions of quillo and its libraries]' '--describe[the commands and options as JSON]'",
        "  return",
        "fi",
        "local command=$words[2]",
        "shift words",
        "(( CURRENT-- ))",
        "case $command in",
    ]
    for c in d["commands"]:
        described = described_options(c["usage"])
        specs = [zsh_option(o["name"], o["value"], described) for o in c["options"]]
        specs.append("'--help[describe the command]'")
        specs.append("'*:file:_files'")
        out.append("  %s) _arguments -S \\\n      %s ;;" % (c["name"], " \\\n      ".join(specs)))
    out += ["esac"]
    return "\n".join(out) + "\n"


# ---- quillo-viewer --------------------------------------------------------------------------------

def viewer_page(help_text, version):
    synopsis, rest = usage_split(help_text)
    parts = sections("\n".join(rest))
    page = header("quillo-viewer", version, "Play CCTV DVR recordings")
    page += [".SH SYNOPSIS"] + synopsis_roff(synopsis)
    page += [".SH DESCRIPTION"] + render(parts[0][1])
    for name, body in parts[1:]:
        page += [".SH " + name.upper()] + render(body)
    page += [".SH SEE ALSO", "\\fBquillo\\fR(1)"]
    return "\n".join(page) + "\n"


def viewer_options(help_text):
    return described_options(help_text)


def viewer_bash(help_text):
    described = viewer_options(help_text)
    options = [{"name": n, "value": a is not None} for n, (a, _) in described.items()]
    out = [
        "# bash completion for quillo-viewer. Made by gen_docs.py from `quillo-viewer --help`.",
        "_quillo_viewer() {",
        '    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}',
        "    case $prev in",
    ]
    out += bash_value_case(options, described)
    out += [
        "    esac",
        '    if [[ $cur == -* ]]; then',
        '        COMPREPLY=($(compgen -W "%s" -- "$cur"))' % " ".join("--" + o["name"] for o in options),
        "        return",
        "    fi",
        "    # Recordings first; any file when none matches (a recording can have any name).",
        '    compopt -o filenames',
        '    COMPREPLY=($(compgen -f -X "!*.[tT][vV][fF]" -- "$cur") $(compgen -d -- "$cur"))',
        '    ((${#COMPREPLY[@]})) || COMPREPLY=($(compgen -f -- "$cur"))',
        "}",
        "complete -F _quillo_viewer quillo-viewer",
    ]
    return "\n".join(out) + "\n"


def viewer_zsh(help_text):
    described = viewer_options(help_text)
    specs = [zsh_option(n, a is not None, described) for n, (a, _) in described.items()]
    specs.append("'*:recording:_files -g \"*.(tvf|TVF)(-.)\"'")
    return "\n".join([
        "#compdef quillo-viewer",
        "# zsh completion for quillo-viewer. Made by gen_docs.py from `quillo-viewer --help`.",
        "_arguments -S \\\n  " + " \\\n  ".join(specs),
    ]) + "\n"


def write(path, text):
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def write_page(path, text):
    """The page, and beside it the page as installed: gzip -9n (no name, no time), so that
    the same sources make the same package."""
    write(path, text)
    with open(path + ".gz.tmp", "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as f:
            f.write(text.encode("utf-8"))
    os.replace(path + ".gz.tmp", path + ".gz")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quillo", required=True)
    parser.add_argument("--viewer")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    d = json.loads(run([args.quillo, "--describe"]))
    check_described(d)
    write_page(os.path.join(args.out, "quillo.1"), quillo_page(d))
    write(os.path.join(args.out, "quillo.bash"), quillo_bash(d))
    write(os.path.join(args.out, "_quillo"), quillo_zsh(d))
    if args.viewer:
        help_text = run([args.viewer, "--help"])
        write_page(os.path.join(args.out, "quillo-viewer.1"), viewer_page(help_text, d["version"]))
        write(os.path.join(args.out, "quillo-viewer.bash"), viewer_bash(help_text))
        write(os.path.join(args.out, "_quillo-viewer"), viewer_zsh(help_text))


if __name__ == "__main__":
    main()
