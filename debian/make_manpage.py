#!/usr/bin/env python3
"""Writes velotra's manual page: the template's text, the options as the
program's --help gives them, and the exit status as the README's table of
exit codes gives it, dated and versioned by the newest entry of
debian/changelog (which must be the version the build makes).

make_manpage.py TEMPLATE README CHANGELOG VERSION OUTPUT -- PROGRAM [ARGS...]
"""
import email.utils
import re
import subprocess
import sys


def fail(message):
    sys.exit("make_manpage.py: " + message)


def roff(text):
    """Plain text as roff: backslashes and dashes escaped, characters beyond
    ASCII by their code point, and no line taken for a request."""
    out = []
    for c in text.replace("\\", "\\e"):
        if c == "-":
            out.append("\\-")
        elif ord(c) > 127:
            out.append("\\[u%04X]" % ord(c))
        else:
            out.append(c)
    s = "".join(out)
    return "\\&" + s if s[:1] in (".", "'") else s


def markdown(text):
    """A README table cell as roff: code spans bold, a link's text italic
    (the section it names is the README's)."""
    parts = text.split("`")
    if len(parts) % 2 == 0:
        fail("unbalanced ` in the README's exit codes: " + text)
    out = []
    for i, p in enumerate(parts):
        if i % 2:
            out.append("\\fB" + roff(p) + "\\fR")
            continue
        at = 0
        for link in re.finditer(r"\[([^\]]*)\]\([^)]*\)", p):
            out += [roff(p[at:link.start()]), "\\fI" + roff(link.group(1)) + "\\fR"]
            at = link.end()
        out.append(roff(p[at:]))
    return "".join(out)


def options(help_text):
    """(names, value, description) of each option of Qt's --help output.

    Qt lays the options out in two columns: two spaces, the names cut into
    pieces of the column's width (a longer list goes on in the next lines'
    name column), a space, and the description wrapped at its words."""
    lines = help_text.splitlines()
    try:
        start = next(i for i, l in enumerate(lines) if l.strip() == "Options:") + 1
    except StopIteration:
        fail("no Options: in the program's --help")
    block = []
    for line in lines[start:]:
        if not line.strip():
            break
        block.append(line)
    # The description column: where the descriptions of short names begin.
    starts = [m.start(2) for m in (re.match(r"  (-\S.*?\S)\s{2,}(\S)", l) for l in block) if m]
    if not starts:
        fail("the program's --help lists no options")
    column = max(set(starts), key=starts.count)
    found = []
    for line in block:
        name, description = line[2:column - 1], line[column:].strip()
        if not line.startswith("  ") or (line[column - 1:column].strip() and len(line) > column):
            fail("an option line of --help outside its columns: " + line)
        if name.startswith("-"):
            found.append([name, description])
        elif not found:
            fail("text before the first option of --help: " + line)
        else:
            if name.strip():
                found[-1][0] += name
            found[-1][1] = (found[-1][1] + " " + description).strip()
    out = []
    for name, description in found:
        m = re.fullmatch(r"(-\S+(?:, -\S+)*)(?: <(.*)>)?", name.rstrip())
        if not m:
            fail("cannot read the option of --help: " + name.rstrip())
        out.append((m.group(1).split(", "), m.group(2), description))
    return out


def options_roff(help_text):
    out = []
    for names, value, description in options(help_text):
        tag = ", ".join("\\fB" + roff(n) + "\\fR" for n in names)
        if value is not None:
            tag += " \\fI" + roff(value) + "\\fR"
        out += [".TP", tag, roff(description)]
    return "\n".join(out)


def exit_status_roff(readme):
    """The rows of the README's table headed | code | shell | meaning |."""
    lines = readme.splitlines()
    cells = lambda l: [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", l.strip())[1:-1]]
    try:
        start = next(i for i, l in enumerate(lines) if l.startswith("|") and cells(l) == ["code", "shell", "meaning"])
    except StopIteration:
        fail("no table headed | code | shell | meaning | in the README")
    out = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        row = cells(line)
        if len(row) != 3:
            fail("an exit code row of the README without three cells: " + line)
        out += [".TP", "\\fB%s\\fR (%s)" % (roff(row[0]), roff(row[1])), markdown(row[2])]
    if not out:
        fail("the README's table of exit codes is empty")
    return "\n".join(out)


def newest_entry(changelog):
    m = re.match(r"velotra \(([^)]+)\)", changelog)
    t = re.search(r"^ -- .+?>  (.+)$", changelog, re.M)
    if not m or not t:
        fail("debian/changelog does not begin with an entry of velotra")
    return m.group(1), email.utils.parsedate_to_datetime(t.group(1)).strftime("%Y-%m-%d")


def main(argv):
    if len(argv) < 8 or argv[6] != "--":
        fail("usage: make_manpage.py TEMPLATE README CHANGELOG VERSION OUTPUT -- PROGRAM [ARGS...]")
    template, readme, changelog, version, output = argv[1:6]
    read = lambda p: open(p, encoding="utf-8").read()
    released, date = newest_entry(read(changelog))
    if released != version:
        fail("debian/changelog's newest entry is %s, the build makes %s: add the release's entry" % (released, version))
    run = subprocess.run(argv[7:] + ["--help"], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        fail("%s --help ended with %d: %s" % (argv[7], run.returncode, run.stderr))
    page = read(template)
    for key, value in (("@OPTIONS@", options_roff(run.stdout)), ("@EXIT_STATUS@", exit_status_roff(read(readme))),
                       ("@VERSION@", version), ("@DATE@", date)):
        if key not in page:
            fail("the template has no " + key)
        page = page.replace(key, value)
    with open(output, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main(sys.argv)
