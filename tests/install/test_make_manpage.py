"""The manual page's generator (debian/make_manpage.py) on Qt's --help layout
and on the README's table of exit codes."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "debian"))
import make_manpage  # noqa: E402

# Qt's layout: a name list longer than the name column (50) goes on in the
# next line's name column, cut where the column ends.
HELP = """ Usage: velotra [options]
Execution options.

Options:
  -m, --silence                                      Run in silence mode (no
                                                     value needed).
  -s, --sampleID <"Test sample">                     The sample ID.
  --verify-logbook <"/full/path/to/tovrin_logbook.gl Check a log book against
  og">                                               its chain, and end.
  -h, --help                                         Display this help.
"""

README = """| code | shell | meaning |
|---|---|---|
| -20 | 236 | not above 0 and up to 1e9 cm\u00b3 (see [Spectrum files](#spectrum-files)) |
| -40 | 216 | a template that is not a `.grep` file; a\\|b |

after the table
"""


class ManPage(unittest.TestCase):
    def test_options_in_qt_columns(self):
        self.assertEqual(make_manpage.options(HELP), [
            (["-m", "--silence"], None, "Run in silence mode (no value needed)."),
            (["-s", "--sampleID"], '"Test sample"', "The sample ID."),
            (["--verify-logbook"], '"/full/path/to/tovrin_logbook.glog"', "Check a log book against its chain, and end."),
            (["-h", "--help"], None, "Display this help."),
        ])

    def test_exit_codes_as_roff(self):
        self.assertEqual(make_manpage.exit_status_roff(README).splitlines(), [
            ".TP", "\\fB\\-20\\fR (236)",
            "not above 0 and up to 1e9 cm\\[u00B3] (see \\fISpectrum files\\fR)",
            ".TP", "\\fB\\-40\\fR (216)",
            "a template that is not a \\fB\\&.grep\\fR file; a|b",
        ])

    def test_text_that_roff_would_take_for_a_request(self):
        for text, roff in ((".grep files", "\\&.grep files"), ("'quoted", "\\&'quoted"), ("a\\b-c", "a\\eb\\-c")):
            self.assertEqual(make_manpage.roff(text), roff)

    def test_layouts_it_cannot_read_fail(self):
        for help_text in ("Usage: velotra\n", "Options:\n  no option here\n",
                          "Options:\n  -x, --wrong <value                    Text.\n"):
            with self.assertRaises(SystemExit):
                make_manpage.options(help_text)


if __name__ == "__main__":
    unittest.main()
