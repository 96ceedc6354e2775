// The first page of a printed PDF file as a picture, through poppler's
// pdftoppm.
#pragma once

#include <QImage>
#include <cstdlib>
#include <string>

namespace zrxtest {

// A null picture when the file cannot be rendered.
inline QImage printedPage(const std::string& pdf, int dpi = 150) {
    const std::string base = pdf + ".page";
    const std::string cmd =
        "pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile -png '" + pdf + "' '" + base + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return QImage();
    return QImage(QString::fromStdString(base + ".png")).convertToFormat(QImage::Format_RGB32);
}

}  // namespace zrxtest
