// The head and style sheet that every HTML page of the program starts with,
// and the number format of result values (value, uncertainty and one
// common power of ten).
#pragma once

#include <QString>

// The <style> element. Accent colours follow preferences/program/
// iconscolorschema (0 blue, 1 green, 2 black, 3 orange; others blue); a
// grayscale report always uses the black scheme.
QString reportCreateStyles(bool grayscale, const QString& fontFamily, int fontSize);
// "<!DOCTYPE html>" up to and including "</head>".
QString reportCreateHeader(bool grayscale, const QString& fontFamily, int fontSize);

// 1234.5 ± 12.3 with 2 decimals gives "(1.23 &plusmn; 0.02)E+03": the
// uncertainty is rounded up to the shown decimals. Numbers use the program's
// number locale (QLocale's default).
QString getScientificNotation(double value, double uncertainty, int decimals, bool withUncertainty);
