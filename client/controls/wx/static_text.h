// CStaticText: a transparent, word-wrapped text with its own colour and a
// font copied from its parent (its best height follows the width it is
// given with SetMinSize); CHyperlink: a link text built on it that
// sends 1010 to its parent when clicked (and opens nothing itself);
// CStaticDivider: an edge drawn on one or more sides of its rectangle.
#pragma once

#include <wx/colour.h>
#include <wx/control.h>

#include "controls/edge_lines.h"

class CStaticText : public wxControl {
 public:
  CStaticText(wxWindow *parent, wxWindowID id, const wxString &text, long style = 0,
              const wxPoint &pos = wxDefaultPosition, const wxSize &size = wxDefaultSize);

  void SetTextColour(const wxColour &colour);
  // A width given here wraps the text: the best height is that of the lines.
  void SetMinSize(const wxSize &size) override;
  bool has_colour() const { return has_colour_; }
  const wxColour &text_colour() const { return colour_; }

 protected:
  wxSize DoGetBestClientSize() const override;
  wxBorder GetDefaultBorder() const override { return wxBORDER_NONE; }
  bool AcceptsFocus() const override { return false; }
  void SetLabel(const wxString &label) override;

 private:
  void on_paint(wxPaintEvent &event);

  wxColour colour_;
  bool has_colour_ = false;
};

class CHyperlink : public CStaticText {
 public:
  // 0xBB0000 as the platform writes colours: blue 0xBB.
  static wxColour DefaultLinkColour() { return wxColour(0, 0, 0xBB); }

  CHyperlink(wxWindow *parent, wxWindowID id, const wxString &text, long style = 0,
             const wxPoint &pos = wxDefaultPosition, const wxSize &size = wxDefaultSize);

  void SetVisited(bool visited);
  bool visited() const { return visited_; }
  void SetColours(const wxColour &link, const wxColour &visited);

 private:
  void show_colour();
  void on_left_down(wxMouseEvent &event);

  bool visited_ = false;
  wxColour link_ = DefaultLinkColour();
  wxColour visited_colour_ = DefaultLinkColour();
};

class CStaticDivider : public wxControl {
 public:
  CStaticDivider(wxWindow *parent, wxWindowID id, long style = 0,
                 const wxPoint &pos = wxDefaultPosition, const wxSize &size = wxDefaultSize);

  void SetEdge(int edge_type, int border_flags);

 protected:
  wxSize DoGetBestClientSize() const override;
  wxBorder GetDefaultBorder() const override { return wxBORDER_NONE; }
  bool AcceptsFocus() const override { return false; }

 private:
  void on_paint(wxPaintEvent &event);

  int edge_type_ = fwc::kEdgeEtched;
  int border_flags_ = fwc::kBorderLeft;
};
