#!/usr/bin/python3
"""Turns the Markdown pages of the manual into HTML pages with one style sheet.

    build-manual.py SOURCE_DIR OUTPUT_DIR [--script-commands FILE]

Every SOURCE_DIR/*.md becomes OUTPUT_DIR/<name>.html; links between pages
are written as "page.md" in the Markdown and come out as "page.html".
The pictures in SOURCE_DIR/images go to OUTPUT_DIR/images as they are.
script-commands.md carries the line "<!-- script commands -->", where the
table printed from the interpreter's own command table goes (FILE); without
it the page says that this build has no script interpreter.
"""

import argparse
import html
import pathlib
import re
import shutil
import sys

import markdown

STYLE = "manual.css"
IMAGES = "images"
COMMANDS_MARKER = "<!-- script commands -->"
NO_COMMANDS = "This build of Nightjar was made without the script interpreter, so it has no script commands."

PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title} - Nightjar manual</title>
<link rel="stylesheet" href="{style}">
</head>
<body>
<nav><a href="index.html">Nightjar manual</a></nav>
<main>
{body}
</main>
</body>
</html>
"""

# href="page.md" or href="page.md#part", but not addresses with a scheme.
MD_LINK = re.compile(r'href="(?![a-z]+:)([^"#]+)\.md(#[^"]*)?"')


def page_title(text, fallback):
    for line in text.splitlines():
        if line.startswith("# "):
            return line[2:].strip()
    return fallback


def convert(text):
    body = markdown.markdown(text, extensions=["tables", "fenced_code", "toc"], output_format="html")
    return MD_LINK.sub(lambda m: 'href="{}.html{}"'.format(m.group(1), m.group(2) or ""), body)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", type=pathlib.Path)
    parser.add_argument("output", type=pathlib.Path)
    parser.add_argument("--script-commands", type=pathlib.Path)
    options = parser.parse_args()

    pages = sorted(options.source.glob("*.md"))
    if not pages:
        sys.exit("build-manual: no pages in {}".format(options.source))
    options.output.mkdir(parents=True, exist_ok=True)
    commands = NO_COMMANDS
    if options.script_commands:
        commands = options.script_commands.read_text(encoding="utf-8")

    for page in pages:
        text = page.read_text(encoding="utf-8")
        if COMMANDS_MARKER in text:
            text = text.replace(COMMANDS_MARKER, commands)
        title = page_title(text, page.stem)
        out = PAGE.format(title=html.escape(title), style=STYLE, body=convert(text))
        target = options.output / (page.stem + ".html")
        # Written beside and renamed, so a browser never sees half a page.
        scratch = target.with_suffix(".html.part")
        scratch.write_text(out, encoding="utf-8")
        scratch.replace(target)
    shutil.copyfile(options.source / STYLE, options.output / STYLE)
    images = options.source / IMAGES
    if images.is_dir():
        shutil.copytree(images, options.output / IMAGES, dirs_exist_ok=True)


if __name__ == "__main__":
    main()
