// Builds the program's help file, a PDF document, from its plain-text
// source at build time:
//   make_help_pdf SOURCE.txt OUTPUT.pdf
// The source is ASCII text in a few plain forms:
//   "# Title"      a heading            "## Title"  a subheading
//   "- text"       a list item (lines below it that begin with two blanks
//                  continue it)
//   "    text"     a line shown as it stands, in a fixed-width font
//   anything else  a paragraph; a blank line ends it
// Paragraphs and items are wrapped to the page by the widths of the
// standard Helvetica fonts, so no PDF library or font file is needed; pages
// are A4 with their number at the foot.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Advance widths of Helvetica (thousandths of the font size) for the
// printable ASCII characters 32 to 126.
constexpr int kHelvetica[95] = {278,  278, 355, 556, 556, 889, 667, 191,
                                333,  333, 389, 584, 278, 333, 278, 278,  //  !"#$%&'()*+,-./
                                556,  556, 556, 556, 556, 556, 556, 556,
                                556,  556, 278, 278, 584, 584, 584, 556,  // 0-9:;<=>?
                                1015, 667, 667, 722, 722, 667, 611, 778,
                                722,  278, 500, 667, 556, 833, 722, 778,  // @A-O
                                667,  778, 722, 667, 611, 722, 667, 944,
                                667,  667, 611, 278, 278, 278, 469, 556,  // P-Z[\]^_
                                333,  556, 556, 500, 556, 556, 278, 556,
                                556,  222, 222, 500, 222, 833, 556, 556,  // `a-o
                                556,  556, 333, 500, 278, 556, 500, 722,
                                500,  500, 500, 334, 260, 334, 584};  // p-z{|}~
// Helvetica-Bold for the same characters.
constexpr int kHelveticaBold[95] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611, 975, 722, 722, 722, 722, 667,
    611, 778, 722, 278, 556, 722, 611, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667,
    667, 611, 333, 278, 333, 584, 556, 333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556,
    278, 889, 611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};

enum class Font { kRegular, kBold, kFixed };

// Text as a PDF string literal's content.
std::string Escaped(const std::string &text) {
  std::string escaped;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

const char *font_resource(Font font) {
  switch (font) {
    case Font::kBold:
      return "/F2";
    case Font::kFixed:
      return "/F3";
    default:
      return "/F1";
  }
}

double text_width(const std::string &text, Font font, double size) {
  double units = 0;
  for (unsigned char c : text) {
    if (font == Font::kFixed)
      units += 600;
    else
      units += (font == Font::kBold ? kHelveticaBold : kHelvetica)[c - 32];
  }
  return units * size / 1000.0;
}

// The page: A4 in points, with its margins.
constexpr double kPageWidth = 595, kPageHeight = 842;
constexpr double kLeft = 64, kRight = kPageWidth - 64, kTop = kPageHeight - 64, kBottom = 72;

struct Style {
  Font font;
  double size, leading, space_before;
};
constexpr Style kHeading{Font::kBold, 16, 20, 10};
constexpr Style kSubheading{Font::kBold, 12, 16, 8};
constexpr Style kBody{Font::kRegular, 10.5, 14, 6};
constexpr Style kFixedLine{Font::kFixed, 9.5, 12.5, 4};

// Lays the text out in pages of PDF content operators.
class Layout {
 public:
  // A block of lines in one style, starting at `indent` (the first line may
  // start with a marker left of it, e.g. a bullet).
  void Block(const std::vector<std::string> &lines, const Style &style, double indent,
             const std::string &marker) {
    y_ -= style.space_before;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (y_ - style.leading < kBottom || pages_.empty()) NewPage();
      y_ -= style.leading;
      if (i == 0 && !marker.empty()) Show(marker, style, kLeft + indent - 10);
      Show(lines[i], style, kLeft + indent);
    }
  }

  // Words wrapped to the width left of `indent`.
  void Wrapped(const std::string &text, const Style &style, double indent,
               const std::string &marker) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    const double width = kRight - kLeft - indent;
    while (words >> word) {
      std::string longer = line.empty() ? word : line + " " + word;
      if (!line.empty() && text_width(longer, style.font, style.size) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
    }
    if (!line.empty()) lines.push_back(line);
    // A heading keeps the line that follows it on its page.
    if (style.font == Font::kBold && y_ - style.space_before - style.leading * 3 < kBottom)
      NewPage();
    Block(lines, style, indent, marker);
  }

  // The pages' content streams, each with its number at the foot.
  std::vector<std::string> Finish() const {
    std::vector<std::string> done;
    for (size_t i = 0; i < pages_.size(); ++i) {
      std::string foot = "Page " + std::to_string(i + 1) + " of " + std::to_string(pages_.size());
      std::string content = pages_[i];
      content += Text(foot, kBody.font, 9, (kPageWidth - text_width(foot, kBody.font, 9)) / 2, 40);
      done.push_back(content);
    }
    return done;
  }

 private:
  void NewPage() {
    pages_.emplace_back();
    y_ = kTop;
  }

  void Show(const std::string &text, const Style &style, double x) {
    pages_.back() += Text(text, style.font, style.size, x, y_);
  }

  static std::string Text(const std::string &text, Font font, double size, double x, double y) {
    char head[96];
    std::snprintf(head, sizeof head, "BT %s %.1f Tf %.2f %.2f Td (", font_resource(font), size, x,
                  y);
    return head + Escaped(text) + ") Tj ET\n";
  }

  std::vector<std::string> pages_;
  double y_ = kTop;
};

// The document from its pages' content streams.
std::string Pdf(const std::vector<std::string> &pages, const std::string &title) {
  std::vector<std::string> objects;
  const size_t first_page = 7;  // objects 1-6: catalog, pages, three fonts, info
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(first_page + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages.size()) +
                    " >>");
  for (const char *name : {"Helvetica", "Helvetica-Bold", "Courier"})
    objects.push_back(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name +
                      " /Encoding /WinAnsiEncoding >>");
  objects.push_back("<< /Title (" + Escaped(title) + ") /Producer (make_help_pdf) >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R "
        "/F2 4 0 R /F3 5 0 R >> >> /Contents " +
        std::to_string(first_page + 2 * i + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(pages[i].size()) + " >>\nstream\n" + pages[i] +
                      "endstream");
  }
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: make_help_pdf SOURCE.txt OUTPUT.pdf\n";
    return 2;
  }
  std::ifstream source(argv[1]);
  if (!source) {
    std::cerr << "make_help_pdf: cannot read " << argv[1] << "\n";
    return 1;
  }
  Layout layout;
  std::string title, paragraph, item, line;
  auto flush = [&] {
    if (!paragraph.empty()) layout.Wrapped(paragraph, kBody, 0, "");
    if (!item.empty()) layout.Wrapped(item, kBody, 16, "-");
    paragraph.clear();
    item.clear();
  };
  for (int number = 1; std::getline(source, line); ++number) {
    for (unsigned char c : line) {
      if (c < 32 || c > 126) {
        std::cerr << argv[1] << ":" << number << ": only printable ASCII is written\n";
        return 1;
      }
    }
    if (line.rfind("## ", 0) == 0) {
      flush();
      layout.Wrapped(line.substr(3), kSubheading, 0, "");
    } else if (line.rfind("# ", 0) == 0) {
      flush();
      if (title.empty()) title = line.substr(2);
      layout.Wrapped(line.substr(2), kHeading, 0, "");
    } else if (line.rfind("- ", 0) == 0) {
      flush();
      item = line.substr(2);
    } else if (!item.empty() && line.rfind("  ", 0) == 0 && line.find_first_not_of(' ') != 4) {
      item += " " + line.substr(2);
    } else if (line.rfind("    ", 0) == 0) {
      flush();
      layout.Block({line.substr(4)}, kFixedLine, 16, "");
    } else if (line.find_first_not_of(' ') == std::string::npos) {
      flush();
    } else {
      if (!item.empty()) flush();
      paragraph += (paragraph.empty() ? "" : " ") + line;
    }
  }
  flush();
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << Pdf(layout.Finish(), title);
  if (!out.flush()) {
    std::cerr << "make_help_pdf: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
