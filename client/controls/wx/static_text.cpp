/*
 * Paints word-wrapped text, links and edge lines in its own paint handlers. A changed label,
 * colour or edge is stored and Refresh asks for the repaint that shows it. CStaticText wraps
 * through LineWrapper both to measure and to paint: measuring uses the minimum width, painting the
 * client width, so the height fits the lines when the two widths agree. CHyperlink builds on this
 * with a colour that depends on its visited state and a click that notifies the parent.
 */
#include "controls/wx/static_text.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/textwrapper.h>

#include "controls/wx/ctrl_notify.h"

namespace {

// Writes the text into lines no wider than the given width, breaking at
// blanks (a word longer than the width stands alone on its line).
class LineWrapper : public wxTextWrapper {
 public:
  wxString wrapped(wxWindow *window, const wxString &text, int width) {
    // Wrap hands its result over piece by piece through the two callbacks below, so the text
    // collected by an earlier call has to go first.
    lines_.clear();
    Wrap(window, text, width);
    return lines_;
  }

 protected:
  void OnOutputLine(const wxString &line) override { lines_ += line; }
  void OnNewLine() override { lines_ += '\n'; }

 private:
  wxString lines_;
};

}  // namespace

CStaticText::CStaticText(wxWindow *parent, wxWindowID id, const wxString &text, long style,
                         const wxPoint &pos, const wxSize &size) {
  // Painted over whatever lies behind it.
  SetBackgroundStyle(wxBG_STYLE_TRANSPARENT);
  // The base is default-constructed and the window made only here, because a transparent
  // background style has to be set before Create. The full repaint on resize is needed since a new
  // width can move every line break.
  Create(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE);
  SetFont(parent->GetFont());
  wxControl::SetLabel(text);
  SetInitialSize(size);
  Bind(wxEVT_PAINT, &CStaticText::on_paint, this);
}

void CStaticText::SetLabel(const wxString &label) {
  wxControl::SetLabel(label);
  InvalidateBestSize();
  Refresh();
}

void CStaticText::SetTextColour(const wxColour &colour) {
  colour_ = colour;
  has_colour_ = true;
  Refresh();
}

void CStaticText::SetMinSize(const wxSize &size) {
  wxControl::SetMinSize(size);
  InvalidateBestSize();
}

wxSize CStaticText::DoGetBestClientSize() const {
  // Given a width, the text is as high as its lines wrapped at that width.
  auto *self = const_cast<CStaticText *>(this);
  // Without a minimum width this is -1 and only the text's own line breaks count. A width passed
  // to the constructor arrives here too, because SetInitialSize records its argument as the
  // minimum size.
  int width = GetMinSize().x;
  wxString text = GetLabelText();
  if (width > 0) text = LineWrapper().wrapped(self, text, width);
  wxClientDC dc(self);
  dc.SetFont(GetFont());
  wxSize extent = dc.GetMultiLineTextExtent(text);
  // The given width is reported even when the lines are shorter: with a minimum of 200 and a
  // longest line of 150 the answer is 200.
  if (width > 0) extent.x = width;
  return extent;
}

void CStaticText::on_paint(wxPaintEvent &) {
  wxPaintDC dc(this);
  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // Until SetTextColour is called, the system colour is looked up at each paint and so follows a
  // change of theme.
  dc.SetTextForeground(has_colour_ ? colour_
                                   : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  LineWrapper wrapper;
  dc.DrawText(wrapper.wrapped(this, GetLabelText(), GetClientSize().x), 0, 0);
}

CHyperlink::CHyperlink(wxWindow *parent, wxWindowID id, const wxString &text, long style,
                       const wxPoint &pos, const wxSize &size)
    : CStaticText(parent, id, text, style, pos, size) {
  wxFont font = GetFont();
  font.SetUnderlined(true);
  SetFont(font);
  // The base constructor sized the control before the font was underlined, so the best size is
  // dropped and the size worked out again.
  InvalidateBestSize();
  SetInitialSize(size);
  SetCursor(wxCursor(wxCURSOR_HAND));
  show_colour();
  // Every press counts: a second one soon after is no double click here.
  Bind(wxEVT_LEFT_DOWN, &CHyperlink::on_left_down, this);
  Bind(wxEVT_LEFT_DCLICK, &CHyperlink::on_left_down, this);
}

// Both colours start as the same default, so a visited link looks different only once SetColours
// has given two different ones.
void CHyperlink::show_colour() { SetTextColour(visited_ ? visited_colour_ : link_); }

void CHyperlink::SetVisited(bool visited) {
  visited_ = visited;
  show_colour();
}

void CHyperlink::SetColours(const wxColour &link, const wxColour &visited) {
  link_ = link;
  visited_colour_ = visited;
  show_colour();
}

void CHyperlink::on_left_down(wxMouseEvent &event) {
  event.Skip();
  // The parent's handlers run inside this call, where visited() still tells the state before this
  // click.
  SendCtrlNotify(GetParent(), this, kCtrlNotifyLinkClicked);
  SetVisited(true);
}

CStaticDivider::CStaticDivider(wxWindow *parent, wxWindowID id, long style, const wxPoint &pos,
                               const wxSize &size) {
  Create(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE);
  SetFont(parent->GetFont());
  SetInitialSize(size);
  Bind(wxEVT_PAINT, &CStaticDivider::on_paint, this);
}

void CStaticDivider::SetEdge(int edge_type, int border_flags) {
  edge_type_ = edge_type;
  border_flags_ = border_flags;
  Refresh();
}

// Only a small minimum; the length of the edge comes from the size given or from the layout.
wxSize CStaticDivider::DoGetBestClientSize() const { return wxSize(2, 2); }

void CStaticDivider::on_paint(wxPaintEvent &) {
  wxPaintDC dc(this);
  wxSize size = GetClientSize();
  for (const fwc::EdgeLine &line : fwc::EdgeLines(edge_type_, border_flags_)) {
    wxSystemColour shade = wxSYS_COLOUR_3DLIGHT;
    switch (line.shade) {
      case fwc::EdgeShade::kLight:
        shade = wxSYS_COLOUR_3DLIGHT;
        break;
      case fwc::EdgeShade::kHighlight:
        shade = wxSYS_COLOUR_3DHIGHLIGHT;
        break;
      case fwc::EdgeShade::kShadow:
        shade = wxSYS_COLOUR_3DSHADOW;
        break;
      case fwc::EdgeShade::kDarkShadow:
        shade = wxSYS_COLOUR_3DDKSHADOW;
        break;
    }
    dc.SetPen(wxPen(wxSystemSettings::GetColour(shade)));
    // Depth counts inwards from the edge, 0 being the outermost line: in a width of 100, depth 1
    // on the right side is drawn at x = 98. DrawLine leaves out its end point, so ending at size.x
    // or size.y still fills the last pixel.
    int d = line.depth;
    if (line.side == fwc::kBorderLeft) dc.DrawLine(d, 0, d, size.y);
    if (line.side == fwc::kBorderTop) dc.DrawLine(0, d, size.x, d);
    if (line.side == fwc::kBorderRight) dc.DrawLine(size.x - 1 - d, 0, size.x - 1 - d, size.y);
    if (line.side == fwc::kBorderBottom) dc.DrawLine(0, size.y - 1 - d, size.x, size.y - 1 - d);
  }
}
