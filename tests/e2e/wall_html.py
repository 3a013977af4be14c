"""Reads skrivel-wall's HTML export with Python's own HTML parser and
prints one line a OneLiner: its spans as classes:text, separated by |.
Any element that the export does not write (a <script> above all), text
outside a span, or a class that the page's style does not define fails.
With the argument "fragment" the input must be the list alone."""
import html.parser
import sys

PAGE = {"html", "head", "meta", "title", "style", "body"}
LIST = {"ol", "li", "span"}


def fail(why):
    sys.exit("wall_html: " + why)


class Wall(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.doctype = None
        self.stack = []
        self.seen = []
        self.style = ""
        self.charset = None
        self.items = []
        self.classes = set()

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        if tag not in PAGE | LIST:
            fail("an element the export never writes: <%s>" % tag)
        attrs = dict(attrs)
        if tag == "meta":
            self.charset = attrs.get("charset")
            return
        if tag == "ol" and attrs.get("class") != "skrivel-wall":
            fail("the list is not of class skrivel-wall")
        if tag == "li":
            if self.stack[-1:] != ["ol"]:
                fail("a list item outside the list")
            self.items.append([])
        if tag == "span":
            if self.stack[-1:] != ["li"]:
                fail("a span outside a list item")
            self.items[-1].append([attrs.get("class", ""), ""])
            self.classes.update(attrs.get("class", "").split())
        self.stack.append(tag)
        self.seen.append(tag)

    def handle_endtag(self, tag):
        if tag == "meta":
            return
        if not self.stack or self.stack.pop() != tag:
            fail("</%s> does not close what is open" % tag)

    def handle_data(self, data):
        where = self.stack[-1] if self.stack else None
        if where == "style":
            self.style += data
        elif where == "span":
            self.items[-1][-1][1] += data
        elif where == "title":
            pass
        elif data.strip():
            fail("text outside a span: %r" % data)


wall = Wall()
wall.feed(sys.stdin.read())
wall.close()
if wall.stack:
    fail("left open: %r" % wall.stack)
if sys.argv[1:] == ["fragment"]:
    if wall.doctype is not None or set(wall.seen) - LIST or wall.seen[:1] != ["ol"]:
        fail("a fragment is the list alone")
else:
    if wall.doctype is None or wall.doctype.lower() != "doctype html" or wall.charset != "utf-8":
        fail("a page is HTML5 in UTF-8")
    if wall.seen[:5] != ["html", "head", "title", "style", "body"]:
        fail("the page's elements: %r" % wall.seen[:5])
    for name in wall.classes:
        if ".skrivel-wall ." + name + " {" not in wall.style:
            fail("the style has no class " + name)
for item in wall.items:
    print("|".join("%s:%s" % (classes, text) for classes, text in item))
