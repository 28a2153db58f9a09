/*
 * Implements a skinned list with three layouts chosen by listType_: 0 draws rows of columns under
 * a header, 1 lays rows out as tiles several to a line, and 2 keeps full-width rows but hides the
 * header. Rows and columns are numbered from 1, and every mutating call sets needsLayout_. The
 * next Paint then recomputes geometry, redraws the header and the visible rows, and places the two
 * child scroll bars. Each row is drawn once into a Surface kept in rowCache_ under its row number
 * and copied into rowsSurface_; chrome_ holds the background and the sideways-shifted header. The
 * scroll bars report through OnChildEvent, which turns their positions into xOffset_ and yOffset_.
 */
#include "controls/SkinListView.h"

#include <algorithm>
#include <cmath>

#include "skin/Drawing.h"

// [SECTION] index: creation · rows and columns · layout · drawing · hit testing · input · scrolling

namespace {

// Two specs match only when all five compared fields are equal; this is the key test for the
// shared text-style cache.
bool SameSpec(const FontSpec& a, const FontSpec& b) {
    return a.style == b.style && a.face == b.face && a.size == b.size && a.colour == b.colour &&
           a.secondColour == b.secondColour;
}

// The text sits 2 pixels lower in faces other than the one the layout was made for.
int FaceShift(const TextResources& style) { return style.spec.face == L"微软雅黑" ? 0 : 2; }

// Draws a one-pixel line, creating and releasing a pen on each call.
void Line(Gdiplus::GpGraphics* g, ArgbColour colour, float x1, float y1, float x2, float y2) {
    UniqueGpPen pen;
    gdip::GdipCreatePen1(colour, 1.f, Gdiplus::UnitPixel, pen.put());
    gdip::GdipDrawLine(g, pen.get(), x1, y1, x2, y2);
}

// A surface of that size (kept when it has it already), cleared to transparent.
bool Prepare(Surface& surface, int width, int height) {
    // A zero or negative size drops any surface it had and reports failure, so callers skip
    // drawing.
    if (width <= 0 || height <= 0) {
        surface.Release();
        return false;
    }
    // Only a size change reallocates; a surface of the same size is reused and just cleared.
    if (surface.width() != width || surface.height() != height) surface = Surface::Create(width, height);
    if (!surface.valid()) return false;
    gdip::GdipGraphicsClear(surface.graphics(), 0);
    return true;
}

// A missing picture measures 0 by 0, so text positions need no separate null check.
UiSize PictureSize(Gdiplus::GpImage* picture) { return picture ? ImageSize(picture) : UiSize{0, 0}; }

}  // namespace

// ---- [SECTION] creation ---------------------------------------------------------------------------------------

SkinListView::SkinListView() = default;

SkinListView::~SkinListView() { Destroy(); }

bool SkinListView::Create(UiObjectId parent, UiRect bounds, std::optional<int> listType, int rowSpacing, bool headerHidden,
                          std::optional<int> gridFlags, std::optional<bool> singleSelection, ArgbColour hotRowColour,
                          ArgbColour selectedRowColour, std::optional<ArgbColour> backgroundColour,
                          std::optional<ArgbColour> lineColour, bool visible, bool disabled) {
    // Nothing below runs when attaching fails, so the scroll bars are created only for a live
    // control.
    if (!Attach(parent, bounds, L"", true, visible, disabled)) return false;
    listType_ = listType.value_or(0);
    // Layouts 1 and 2 never show the header, whatever headerHidden says.
    headerHidden_ = (listType_ == 1 || listType_ == 2) ? true : headerHidden;
    // Unless given, layout 0 draws both sets of grid lines and the other layouts draw none.
    gridFlags_ = gridFlags.value_or(listType_ == 0 ? kHorizontalLines | kVerticalLines : 0);
    singleSelection_ = singleSelection.value_or(true);
    rowSpacing_ = listType_ == 0 || listType_ == 2 ? 4 : listType_ == 1 ? 6 : rowSpacing;
    hotRowColour_ = hotRowColour;
    selectedRowColour_ = selectedRowColour;
    backgroundColour_ = backgroundColour.value_or(ArgbFromColour(0xFFFFFF, 50));
    lineColour_ = lineColour.value_or(ArgbFromColour(0, 80));
    viewRect_ = {static_cast<float>(bounds.x), static_cast<float>(bounds.y), static_cast<float>(bounds.width),
                 static_cast<float>(bounds.height)};
    // Both bars are placed along the bottom and right edges, kBarThickness thick, each stopping
    // short of the shared corner. PlaceScrollBars moves them again once the header height is
    // known.
    horizontalBar_.Create(Handle(), {0, bounds.height - kBarThickness, bounds.width - kBarThickness, kBarThickness}, 0.f,
                          0.f, 0.f, std::nullopt, std::nullopt, true, true, false);
    verticalBar_.Create(Handle(), {bounds.width - kBarThickness, 0, kBarThickness, bounds.height - kBarThickness}, 0.f,
                        0.f, 0.f, std::nullopt, std::nullopt, true, false, false);
    // Their scroll events come back to this control, where OnChildEvent turns positions into
    // offsets.
    horizontalBar_.SetEventOwner(Handle());
    verticalBar_.SetEventOwner(Handle());
    needsLayout_ = true;
    Redraw();
    return true;
}

// Drops every row, column, cached style and surface and zeroes indices and offsets. needsLayout_
// is set, so a later paint rebuilds the geometry from scratch.
void SkinListView::OnDestroy() {
    ForgetRows();
    columns_.clear();
    rows_.clear();
    styleCache_.clear();
    multiSelection_.clear();
    header_.Release();
    rowsSurface_.Release();
    chrome_.Release();
    chromeDirty_ = true;
    contentWidth_ = contentHeight_ = 0;
    xOffset_ = yOffset_ = 0;
    firstVisible_ = lastVisible_ = currentRow_ = hotRow_ = hotColumn_ = 0;
    dragging_ = onBorder_ = false;
    needsLayout_ = true;
    wheelRemainder_ = 0;
}

// Returns a shared text style for spec, so columns and rows with equal specs draw with one set of
// GDI+ resources. The cache holds weak pointers: an entry lives while some column or row still
// holds its style, and dead entries are erased during the search.
std::shared_ptr<TextResources> SkinListView::StyleFor(const FontSpec& spec) {
    for (auto it = styleCache_.begin(); it != styleCache_.end();) {
        if (auto alive = it->second.lock()) {
            if (SameSpec(it->first, spec)) return alive;
            ++it;
        } else {
            it = styleCache_.erase(it);
        }
    }
    // A cell holds one line: text too long for its column ends in "…" instead of running onto a second
    // line over the next row.
    auto made = std::make_shared<TextResources>(MakeTextResources(spec, /*noWrap=*/true));
    if (made->format) gdip::GdipSetStringFormatTrimming(made->format.get(), Gdiplus::StringTrimmingEllipsisCharacter);
    styleCache_.push_back({spec, made});
    return made;
}

// ---- [SECTION] rows and columns -----------------------------------------------------------------------

int SkinListView::InsertColumn(std::optional<int> position, const std::wstring& title, const FontSpec& textStyle,
                               int width, Gdiplus::GpImage* picture) {
    if (!Created()) return 0;
    const int count = ColumnCount();
    // Positions are 1-based, and a missing or out-of-range one appends. With 3 columns, position 2
    // inserts before the old second column and position 7 becomes 4.
    const int at = position && *position >= 1 && *position <= count ? *position : count + 1;
    Column column{title, StyleFor(textStyle), width, picture};
    columns_.insert(columns_.begin() + (at - 1), std::move(column));
    // ForgetRows is called because every cached row picture was drawn with the old set of columns.
    ForgetRows();
    // Each row gains an empty cell and a null picture at the same index, which keeps cells and
    // pictures as long as columns_.
    for (Row& row : rows_) {
        row.cells.insert(row.cells.begin() + (at - 1), std::wstring());
        row.pictures.insert(row.pictures.begin() + (at - 1), nullptr);
    }
    // The newest title, or a sample character when it is empty, sets titleBox_, and ComputeLayout
    // takes the row height from it.
    titleBox_ = MeasureText(title.empty() ? std::wstring(L"\u4E2D") : title, *columns_[static_cast<size_t>(at - 1)].style);
    UpdateContentWidth();
    needsLayout_ = true;
    return at;
}

int SkinListView::AddRow(std::optional<int> position, const std::wstring& firstCell, const FontSpec& textStyle,
                         Gdiplus::GpImage* firstPicture, std::intptr_t valueA, std::intptr_t valueB) {
    // A row needs at least one column because its first cell is filled in below. Without columns,
    // or before Create, the result is 0.
    if (!Created() || columns_.empty()) return 0;
    const int count = RowCount();
    const int at = position && *position >= 1 && *position <= count ? *position : count + 1;
    Row row;
    row.cells.assign(columns_.size(), std::wstring());
    row.cells[0] = firstCell;
    row.pictures.assign(columns_.size(), nullptr);
    row.pictures[0] = firstPicture;
    row.style = StyleFor(textStyle);
    row.valueA = valueA;
    row.valueB = valueB;
    rows_.insert(rows_.begin() + (at - 1), std::move(row));
    // Appending shifts no numbers, so only an insertion before the end touches the selection and
    // the cached rows. Example: with selection {2, 5} and current row 5, inserting at 3 gives {2,
    // 6} and current row 6.
    if (at <= count) {
        ForgetRows();
        // Rows at or after the new one move down by one: so do the numbers that name them.
        for (int& n : multiSelection_)
            if (n >= at) ++n;
        if (currentRow_ >= at) ++currentRow_;
        if (hotRow_ >= at) ++hotRow_;
    }
    // Each row adds rowHeight_ to the content height, which may make the vertical bar appear.
    UpdateVerticalBar();
    needsLayout_ = true;
    return at;
}

std::wstring SkinListView::SetItemText(int row, std::optional<int> column, const std::wstring& text) {
    // The column defaults to 1. An invalid row or column changes nothing and returns an empty
    // string.
    const int c = column.value_or(1);
    if (!Valid(row) || c < 1 || c > ColumnCount()) return std::wstring();
    RowAt(row).cells[static_cast<size_t>(c - 1)] = text;
    ForgetRow(row);
    // A visible row is redrawn into rowsSurface_ at once; its cached picture was forgotten above,
    // so DrawRow renders it afresh. Rows out of view are drawn when they are scrolled in.
    if (row >= firstVisible_ && row <= lastVisible_ && rowsSurface_.valid()) DrawRow(row);
    return text;
}

std::wstring SkinListView::GetItemText(int row, int column) const {
    if (!Valid(row) || column < 1 || column > ColumnCount()) return std::wstring();
    return RowAt(row).cells[static_cast<size_t>(column - 1)];
}

void SkinListView::DeleteRow(int row) {
    if (!Valid(row)) return;
    rows_.erase(rows_.begin() + (row - 1));
    ForgetRows();
    // Example: with selection {2, 4, 7}, deleting row 4 leaves {2, 6}. A deleted current or hot
    // row becomes 0, meaning none.
    multiSelection_.erase(std::remove(multiSelection_.begin(), multiSelection_.end(), row), multiSelection_.end());
    for (int& n : multiSelection_)
        if (n > row) --n;
    if (currentRow_ == row) currentRow_ = 0;
    else if (currentRow_ > row) --currentRow_;
    if (hotRow_ == row) hotRow_ = 0;
    else if (hotRow_ > row) --hotRow_;
    UpdateVerticalBar();
    needsLayout_ = true;
}

int SkinListView::RowState(int row, std::optional<int> state) {
    if (!Valid(row)) return 0;
    // The state number is stored as given, and the cached picture is redrawn only when the state
    // differs.
    if (state) SetRowStateAndDraw(row, *state);
    return RowAt(row).state;
}

// An absent row or column is not checked, so IsValidCell(nullopt, nullopt) is true.
bool SkinListView::IsValidCell(std::optional<int> row, std::optional<int> column) const {
    if (row && !Valid(*row)) return false;
    if (column && (*column < 1 || *column > ColumnCount())) return false;
    return true;
}

bool SkinListView::IsMultiSelected(int row, int* index) const {
    auto it = std::find(multiSelection_.begin(), multiSelection_.end(), row);
    // index receives the 1-based place of row in the selection, or 0 when it is not selected.
    if (index) *index = it == multiSelection_.end() ? 0 : static_cast<int>(it - multiSelection_.begin()) + 1;
    return it != multiSelection_.end();
}

std::intptr_t SkinListView::RowValue(int row) const { return Valid(row) ? RowAt(row).valueA : 0; }

std::wstring SkinListView::ColumnTitle(int column) const {
    return column >= 1 && column <= ColumnCount() ? columns_[static_cast<size_t>(column - 1)].title : std::wstring();
}

void SkinListView::SetColumnTitle(int column, const std::wstring& title) {
    if (column < 1 || column > ColumnCount()) return;
    columns_[static_cast<size_t>(column - 1)].title = title;
    needsLayout_ = true;
}

int SkinListView::ColumnWidth(int column) const {
    return column >= 1 && column <= ColumnCount() ? columns_[static_cast<size_t>(column - 1)].width : 0;
}

void SkinListView::SetColumnWidth(int column, int width) {
    if (column < 1 || column > ColumnCount()) return;
    // Negative widths clamp to 0.
    columns_[static_cast<size_t>(column - 1)].width = std::max(0, width);
    ForgetRows();
    UpdateContentWidth();
}

void SkinListView::DeleteColumn(int column) {
    if (column < 1 || column > ColumnCount()) return;
    columns_.erase(columns_.begin() + (column - 1));
    ForgetRows();
    for (Row& row : rows_) {
        row.cells.erase(row.cells.begin() + (column - 1));
        row.pictures.erase(row.pictures.begin() + (column - 1));
    }
    UpdateContentWidth();
    needsLayout_ = true;
}

void SkinListView::SetColumnPicture(int column, Gdiplus::GpImage* picture) {
    if (column < 1 || column > ColumnCount()) return;
    columns_[static_cast<size_t>(column - 1)].picture = picture;
    needsLayout_ = true;
}

bool SkinListView::SelectOnHover(std::optional<bool> on) {
    if (on) selectOnHover_ = *on;
    return selectOnHover_;
}

bool SkinListView::AddToSelection(int row) {
    // Only multi-selection lists accept additions, and a row already selected is refused, so
    // multiSelection_ gets no duplicates from here.
    if (singleSelection_ || !Valid(row) || IsMultiSelected(row)) return false;
    multiSelection_.push_back(row);
    SetRowStateAndDraw(row, kSelected);
    Refresh();
    return true;
}

int SkinListView::Selection(std::optional<int> row) {
    if (row) {
        // Setting clears the whole multi-selection and the current row before selecting the new
        // one. An invalid row, such as 0, leaves nothing selected.
        for (int n : multiSelection_)
            if (Valid(n)) SetRowStateAndDraw(n, kNormal);
        multiSelection_.clear();
        if (Valid(currentRow_)) SetRowStateAndDraw(currentRow_, kNormal);
        if (Valid(*row)) {
            currentRow_ = *row;
            SetRowStateAndDraw(*row, kSelected);
        } else {
            currentRow_ = 0;
        }
        Refresh();
    }
    return currentRow_;
}

void SkinListView::Clear() {
    rows_.clear();
    ForgetRows();
    multiSelection_.clear();
    xOffset_ = yOffset_ = 0;
    firstVisible_ = lastVisible_ = currentRow_ = hotRow_ = 0;
    contentHeight_ = 0;
    wheelRemainder_ = 0;
    // The vertical bar goes back to 0 and hides, and rowsArea_ regains the width the bar had
    // taken.
    verticalBar_.Position(0.f);
    verticalBar_.Visible(false);
    rowsArea_ = rowsRect_;
    needsLayout_ = true;
    Refresh();
}

void SkinListView::Relayout() {
    needsLayout_ = true;
    Refresh();
}

// Only the view size is stored here; the layout is rebuilt on the next Paint.
void SkinListView::OnResized() {
    viewRect_.width = static_cast<float>(Width());
    viewRect_.height = static_cast<float>(Height());
    needsLayout_ = true;
}

// ---- [SECTION] layout -------------------------------------------------------------------------------------

void SkinListView::UpdateContentWidth() {
    // Layouts 1 and 2 scroll only vertically, so their content is exactly as wide as the rows
    // area.
    if (listType_ != 0) {
        contentWidth_ = static_cast<int>(rowsRect_.width);
        return;
    }
    int sum = 0;
    for (const Column& c : columns_) sum += c.width;
    // Columns wider than the view get 12 spare pixels at the end. Example: widths 200 and 150 in a
    // 300-pixel area give 362; in a 400-pixel area the sum of 350 gives way to 400.
    if (sum > static_cast<int>(rowsRect_.width)) sum += 12;
    contentWidth_ = std::max(sum, static_cast<int>(rowsRect_.width));
}

void SkinListView::UpdateVerticalBar() {
    if (listType_ == 1) {
        // Tiles fill lines of itemsPerRow_ each, rounding up: 13 rows at 6 per line need 3 lines.
        const int lines = itemsPerRow_ > 0 ? (RowCount() + itemsPerRow_ - 1) / itemsPerRow_ : RowCount();
        contentHeight_ = lines * rowHeight_;
    } else {
        contentHeight_ = RowCount() * rowHeight_;
    }
    // Example: 40 rows of 21 pixels in a 278-pixel area give a content height of 840 and a bar
    // maximum of 840 - 278 + 16 = 578. The rows area narrows by 10 pixels so the rows do not run
    // under the bar.
    if (contentHeight_ > static_cast<int>(rowsRect_.height) && rowsRect_.height > 0) {
        rowsArea_.width = rowsRect_.width - 10;
        const float maximum = static_cast<float>(contentHeight_) - rowsRect_.height + 16;
        verticalBar_.Maximum(maximum);
        if (verticalBar_.Position() > maximum) verticalBar_.Position(maximum);  // rows went: pull the view back
        if (!verticalBar_.Visible()) verticalBar_.Visible(true);
    } else {
        rowsArea_.width = rowsRect_.width;
        rowsArea_.height = rowsRect_.height;
        if (verticalBar_.Visible()) verticalBar_.Visible(false);
        verticalBar_.Maximum(0.f);
        // With every row in view, an offset left from earlier scrolling is undone by moving the
        // bar back to 0.
        if (yOffset_ != 0) verticalBar_.Position(0.f);
    }
}

// Rebuilds the geometry from the control size: the header takes the top headerHeight_ pixels and
// the rows take the rest. Example with a 17-pixel title: rowHeight_ becomes 18, the header 22, and
// rows 21 pixels in layouts 0 and 2. Layout 1 tiles are 26 tall and 46 wide, six to a line in a
// 300-pixel area.
void SkinListView::ComputeLayout() {
    ForgetRows();
    const float w = static_cast<float>(Width()), h = static_cast<float>(Height());
    viewRect_ = {0, 0, w, h};
    headerRect_ = viewRect_;
    rowsRect_ = viewRect_;
    rowHeight_ = std::max(titleBox_.height, 18);
    // A hidden header still keeps a 1-pixel strip above the rows.
    headerHeight_ = headerHidden_ ? 1 : rowHeight_ + 4;
    headerRect_.height = static_cast<float>(headerHeight_);
    rowsRect_.y = static_cast<float>(headerHeight_);
    rowsRect_.height = h - static_cast<float>(headerHeight_);
    rowsArea_ = rowsRect_;
    if (listType_ == 1) {
        rowHeight_ += 8;
        itemWidth_ = rowHeight_ + 20;
        // There is at least one tile per line, so the row-to-tile arithmetic never divides by
        // zero.
        itemsPerRow_ = std::max(1, static_cast<int>(rowsArea_.width) / itemWidth_);
    } else {
        rowHeight_ += 3;
    }
    UpdateContentWidth();
    UpdateVerticalBar();
    OnLayout(viewRect_, headerRect_, rowsRect_);
}

void SkinListView::PlaceScrollBars() {
    horizontalBar_.Move(0, Height() - kBarThickness, Width() - kBarThickness, kBarThickness);
    verticalBar_.Move(Width() - kBarThickness, headerHeight_, kBarThickness, Height() - kBarThickness - headerHeight_);
}

// x is ignored because rows start at the left edge; y is the scroll distance, the negated
// yOffset_. Example: rowHeight_ 21 scrolled by 50 gives row 3, of which 8 pixels are hidden above.
int SkinListView::FirstVisibleRow(int x, int y) const {
    (void)x;
    if (rowHeight_ <= 0) return 1;
    // For tiles this is the first item of the first visible line: scrolled two lines down with 6
    // per line, it is row 13.
    if (listType_ == 1) return std::max(1, (y / rowHeight_) * itemsPerRow_ + 1);
    return y <= 0 ? 1 : y / rowHeight_ + 1;
}

// Returns where a row sits in rowsSurface_, shifted by yOffset_, so rows above the view have a
// negative y. Example: row 3 with rowHeight_ 21 and yOffset_ -50 has y = 42 - 50 = -8.
SkinListView::FloatRect SkinListView::RowRect(int row) const {
    if (listType_ == 1) {
        const int per = std::max(1, itemsPerRow_);
        const int column = (row - 1) % per, line = (row - 1) / per;
        return {static_cast<float>(column * itemWidth_), static_cast<float>(line * rowHeight_ + yOffset_),
                static_cast<float>(itemWidth_), static_cast<float>(rowHeight_)};
    }
    // Layout 0 rows are as wide as all the columns together, so they can scroll sideways; layout 2
    // rows fill the visible area.
    return {0, static_cast<float>((row - 1) * rowHeight_ + yOffset_),
            listType_ == 0 ? static_cast<float>(contentWidth_) : rowsArea_.width, static_cast<float>(rowHeight_)};
}

// ---- [SECTION] drawing ------------------------------------------------------------------------------------

void SkinListView::UpdateHorizontalBar(int headerWidth) {
    // Only layout 0 scrolls sideways. Example: a header 362 wide in a 290-pixel rows area gives a
    // maximum of 362 - 290 + 2 = 74, and a bar beyond it is pulled back.
    if (listType_ != 0) return;
    if (headerWidth > static_cast<int>(rowsRect_.width)) {
        const float maximum = static_cast<float>(headerWidth) - rowsArea_.width + 2;
        horizontalBar_.Maximum(maximum);
        if (horizontalBar_.Position() > maximum) horizontalBar_.Position(maximum);
    } else if (horizontalBar_.Position() != 0) {
        horizontalBar_.Position(0.f);
    }
}

// Draws the header across the full content width into header_; Paint later copies out the part
// that the sideways offset puts in view.
void SkinListView::RenderHeader() {
    const int width = std::max(static_cast<int>(headerRect_.width), contentWidth_);
    const int height = static_cast<int>(headerRect_.height);
    // The chrome is marked dirty first, so chrome_ is recomposed even when the header surface
    // cannot be made.
    chromeDirty_ = true;
    const bool ready = Prepare(header_, width, height);
    // The horizontal range follows the header width whether or not the header could be drawn.
    UpdateHorizontalBar(width);
    if (!ready) return;
    Gdiplus::GpGraphics* g = header_.graphics();
    {
        UniqueGpLineGradient brush;
        Gdiplus::GpRectF r{0, 0, headerRect_.width, headerRect_.height};
        gdip::GdipCreateLineBrushFromRect(&r, ArgbFromColour(0xFFFFFF, 150), ArgbFromColour(0xFFFFFF, 100),
                                          Gdiplus::LinearGradientModeVertical, Gdiplus::WrapModeTileFlipXY, brush.put());
        gdip::GdipFillRectangle(g, brush.get(), 1, 1, static_cast<float>(width), headerRect_.height);
    }
    if (!columns_.empty()) {
        gdip::GdipSetTextRenderingHint(g, Gdiplus::TextRenderingHintAntiAliasGridFit);
        const float cellHeight = headerRect_.height - 1;
        float x = 0;
        for (const Column& c : columns_) {
            // A 0-wide column adds nothing to x, so skipping it keeps the later columns in place.
            if (c.width == 0) continue;
            const UiSize picture = PictureSize(c.picture);
            // The picture sits 1 pixel in from the column's left edge and is centred vertically.
            // The title starts after it, also centred vertically and lowered by FaceShift.
            if (c.picture)
                DrawImageTransparent(g, c.picture,
                                     UiRect{static_cast<int>(x) + 1, static_cast<int>((cellHeight - picture.height) / 2),
                                            picture.width, picture.height});
            if (!c.title.empty() && c.style) {
                const UiSize measured = MeasureText(c.title, *c.style, g);
                DrawSkinText(g, *c.style, c.title,
                             UiRect{static_cast<int>(x) + picture.width,
                                    static_cast<int>((cellHeight - measured.height) / 2) + FaceShift(*c.style),
                                    c.width - picture.width, measured.height});
            }
            // A separator is drawn on each column's last pixel, inset 2 from the top and 3 from
            // the bottom.
            Line(g, ArgbFromColour(0, 51), x + c.width - 1, 2, x + c.width - 1, cellHeight - 3);
            x += static_cast<float>(c.width);
        }
    }
    Line(g, ArgbFromColour(0, 51), 0, headerRect_.height - 1, static_cast<float>(width), headerRect_.height - 1);
    header_.Flush();
}

// recreate re-prepares and clears rowsSurface_, while draw false only resets the visible range.
// Each visible row is copied in from its cached picture, stopping at the first row whose top
// reaches the bottom of the rows area.
void SkinListView::RenderRows(bool recreate, bool draw) {
    const int width = listType_ == 1 ? static_cast<int>(rowsRect_.width) : std::max(contentWidth_, static_cast<int>(rowsRect_.width));
    const int height = static_cast<int>(rowsRect_.height);
    // The same size comes back on every scroll: the surface is kept and only cleared.
    if (recreate) Prepare(rowsSurface_, width, height);
    firstVisible_ = FirstVisibleRow(-xOffset_, -yOffset_);
    // A lastVisible_ below firstVisible_ means the range is not known yet; DrawRow then accepts
    // any row from firstVisible_ on.
    lastVisible_ = firstVisible_ - 1;
    rowsDrawn_ = 0;
    if (!draw || !rowsSurface_.valid()) return;
    for (int row = firstVisible_; row <= RowCount(); ++row) {
        if (RowRect(row).y >= rowsArea_.height) break;
        lastVisible_ = row;
        DrawRow(row);
        ++rowsDrawn_;
    }
    GdiFlush();
    // Keep the pictures of the rows in view and a screenful on either side.
    const int keep = std::max(10, lastVisible_ - firstVisible_ + 1);
    for (auto it = rowCache_.begin(); it != rowCache_.end();) {
        if (it->first < firstVisible_ - keep || it->first > lastVisible_ + keep)
            it = rowCache_.erase(it);
        else
            ++it;
    }
}

void SkinListView::DrawRow(int row) {
    // A row outside the known visible range is not drawn, and neither is any row while
    // rowsSurface_ does not exist; RenderRows draws it from its picture once it is in view.
    if (!rowsSurface_.valid() || !Valid(row) || row < firstVisible_ || (lastVisible_ >= firstVisible_ && row > lastVisible_))
        return;
    const FloatRect rect = RowRect(row);
    // A straight copy: the row's picture replaces whatever was there, transparent parts included.
    if (const Surface* picture = RowPicture(row, rect))
        BitBlt(rowsSurface_.dc(), static_cast<int>(rect.x), static_cast<int>(rect.y), picture->width(), picture->height(),
               picture->dc(), 0, 0, SRCCOPY);
}

// Returns the cached picture of a row or renders a new one: the highlight for hot or selected,
// then each column's picture and text, then the grid lines. A surface that cannot be made yields
// null, and nothing is cached.
const Surface* SkinListView::RowPicture(int row, const FloatRect& rect) {
    if (auto it = rowCache_.find(row); it != rowCache_.end()) return &it->second;
    Surface picture;
    if (!Prepare(picture, static_cast<int>(rect.width), static_cast<int>(rect.height))) return nullptr;
    Gdiplus::GpGraphics* g = picture.graphics();
    const Row& r = RowAt(row);
    const float height = rect.height, width = rect.width;
    // Any state other than hot or selected gets no highlight, and a colour of 0 also means none.
    const ArgbColour highlight = r.state == kHot ? hotRowColour_ : r.state == kSelected ? selectedRowColour_ : 0;
    if (highlight != 0) FillArgbRect(g, highlight, 1, 0, static_cast<int>(width) - 3, static_cast<int>(height) - 2);
    if (r.style) {
        // One line of text is as tall in every cell of the row: measured once per style.
        const UiSize line = MeasureText(L"\u4E2D", *r.style, g);
        float x = 0;
        for (size_t c = 0; c < columns_.size(); ++c) {
            const int columnWidth = columns_[c].width;
            // Tiles show only the first column, and its text gets the whole tile width.
            if (listType_ == 1 && c > 0) break;
            const UiSize p = PictureSize(r.pictures[c]);
            if (r.pictures[c])
                DrawImageTransparent(g, r.pictures[c],
                                     UiRect{static_cast<int>(x) + 1, static_cast<int>((height - p.height) / 2), p.width, p.height});
            if (!r.cells[c].empty())
                DrawSkinText(g, *r.style, r.cells[c],
                             UiRect{static_cast<int>(x) + p.width,
                                    static_cast<int>((height - line.height) / 2) + FaceShift(*r.style),
                                    std::max(1, (listType_ == 1 ? static_cast<int>(width) : columnWidth) - p.width),
                                    line.height});
            x += static_cast<float>(columnWidth);
        }
    }
    const ArgbColour grid = ArgbFromColour(0, 51);
    // Vertical lines appear only in layout 0, one on the last pixel of each column.
    if (listType_ == 0 && (gridFlags_ & kVerticalLines)) {
        float x = 0;
        for (const Column& c : columns_) {
            x += static_cast<float>(c.width);
            Line(g, grid, x - 1, 0, x - 1, height - 1);
        }
    }
    if (gridFlags_ & kHorizontalLines) Line(g, grid, 0, height - 1, width, height - 1);
    picture.Flush();
    // The picture is cached under its row number, which is why every change of numbering or of the
    // column layout has to forget these pictures.
    return &rowCache_.emplace(row, std::move(picture)).first->second;
}

void SkinListView::PaintBackground(Gdiplus::GpGraphics* g) {
    if (lineColour_ != 0) DrawRect(g, lineColour_, 0, 0, Width() - 1, Height() - 1);
    FillArgbRect(g, backgroundColour_, 0, 0, Width(), Height());
}

// Layout work happens here rather than in the mutating calls, so several changes cost one rebuild.
// Then chrome_ is put down opaque and the rows surface is alpha-blended over it.
void SkinListView::Paint(Gdiplus::GpGraphics* g) {
    if (needsLayout_) {
        needsLayout_ = false;
        ComputeLayout();
        RenderHeader();
        RenderRows(true, true);
        PlaceScrollBars();
    }
    const int w = Width(), h = Height();
    if (chromeDirty_ || chrome_.width() != w || chrome_.height() != h) {
        // The parts that only change with the layout or a sideways scroll, drawn once.
        if (!Prepare(chrome_, w, h)) return;
        PaintBackground(chrome_.graphics());
        chrome_.Flush();
        if (!headerHidden_ && header_.valid()) {
            const UiRect area{static_cast<int>(headerRect_.x), static_cast<int>(headerRect_.y),
                              static_cast<int>(headerRect_.width), static_cast<int>(headerRect_.height)};
            // The header source starts at -xOffset_, so a bar position of 40 (xOffset_ -40) shows
            // the header from its 40th pixel.
            AlphaBlendDc(chrome_.dc(), area, header_.dc(), {-xOffset_, 0, area.width, area.height}, 255, true);
        }
        GdiFlush();
        chromeDirty_ = false;
    }
    HDC dc = nullptr;
    // Without a device context nothing reaches the screen this time, but chrome_ stays composed
    // for the next paint.
    if (gdip::GdipGetDC(g, &dc) != Gdiplus::Ok || !dc) return;
    BitBlt(dc, 0, 0, w, h, chrome_.dc(), 0, 0, SRCCOPY);
    if (rowsSurface_.valid()) {
        const UiRect area{static_cast<int>(rowsArea_.x), static_cast<int>(rowsArea_.y), static_cast<int>(rowsArea_.width),
                          static_cast<int>(rowsArea_.height)};
        // The same -xOffset_ shift as the header keeps rows and titles aligned. rowsArea_ is
        // narrower than rowsRect_ while the vertical bar shows, so the rows do not cover it.
        const UiRect source{static_cast<int>(rowsArea_.x - rowsRect_.x) - xOffset_,
                            static_cast<int>(rowsArea_.y - rowsRect_.y), area.width, area.height};
        AlphaBlendDc(dc, area, rowsSurface_.dc(), source, 255, true);
    }
    gdip::GdipReleaseDC(g, dc);
}

void SkinListView::SetRowStateAndDraw(int row, int state) {
    if (!Valid(row)) return;
    // The cached picture is dropped only on a real change; DrawRow then either reuses it or
    // renders it again.
    if (RowAt(row).state != state) ForgetRow(row);
    RowAt(row).state = state;
    DrawRow(row);
}

// ---- [SECTION] hit testing --------------------------------------------------------------------------------

bool SkinListView::HitTest(int x, int y, int* row, int* column, bool* onBorder, int* newWidth) {
    *row = -1;
    *column = 1;
    *onBorder = false;
    // Returns true only when a row is under the point, giving its number and, in layout 0, its
    // column. A header hit returns false with row 0 and the column; within 3 pixels left of a
    // column's right edge it sets onBorder and remembers that column as resizedColumn_.
    const float px = static_cast<float>(x) + viewRect_.x, py = static_cast<float>(y) + viewRect_.y;
    if (!headerHidden_ && py >= headerRect_.y && py < headerRect_.y + headerRect_.height) {
        const float hx = px - static_cast<float>(xOffset_);
        float left = 0;
        for (int c = 1; c <= ColumnCount(); ++c) {
            const float right = left + static_cast<float>(columns_[static_cast<size_t>(c - 1)].width);
            if (hx >= left && hx <= right) {
                *column = c;
                *row = 0;
                // The border is looked for only while not dragging, so resizedColumn_ stays fixed
                // during a drag.
                if (!dragging_ && right - hx < 3) {
                    *onBorder = true;
                    resizedColumn_ = c;
                }
            }
            left = right;
        }
        // During a drag, the new width runs from the column's left edge to the pointer. Example:
        // with columns of 100 and 80, dragging column 2 with the pointer at 210 gives a width of
        // 110.
        if (dragging_ && resizedColumn_ >= 1 && resizedColumn_ <= ColumnCount()) {
            float start = 0;
            for (int c = 1; c < resizedColumn_; ++c) start += static_cast<float>(columns_[static_cast<size_t>(c - 1)].width);
            *newWidth = static_cast<int>(hx - start);
        }
        return false;
    }
    if (dragging_ && resizedColumn_ >= 1) {
        // The pointer left the header while dragging a border: the width follows it all the same.
        float start = 0;
        for (int c = 1; c < resizedColumn_; ++c) start += static_cast<float>(columns_[static_cast<size_t>(c - 1)].width);
        *newWidth = static_cast<int>(px - static_cast<float>(xOffset_) - start);
    }
    if (px < rowsArea_.x || py < rowsArea_.y || px >= rowsArea_.x + rowsArea_.width || py >= rowsArea_.y + rowsArea_.height)
        return false;
    // Tiles do not scroll sideways, so only layout 0 takes xOffset_ out of the x coordinate.
    const float rx = px - rowsArea_.x - (listType_ == 0 ? static_cast<float>(xOffset_) : 0.f), ry = py - rowsArea_.y;
    // Only rows drawn in the last RenderRows can be hit.
    for (int r = firstVisible_; r <= lastVisible_; ++r) {
        const FloatRect rect = RowRect(r);
        if (rx >= rect.x && rx < rect.x + rect.width && ry >= rect.y && ry < rect.y + rect.height) {
            *row = r;
            if (listType_ == 0) {
                float left = 0;
                for (int c = 1; c <= ColumnCount(); ++c) {
                    const float right = left + static_cast<float>(columns_[static_cast<size_t>(c - 1)].width);
                    if (rx >= left && rx < right) *column = c;
                    left = right;
                }
                hotColumn_ = *column;
            }
            return true;
        }
    }
    return false;
}

// ---- [SECTION] input --------------------------------------------------------------------------------------

void SkinListView::SelectSingle(int row) {
    if (Valid(currentRow_) && currentRow_ != row) SetRowStateAndDraw(currentRow_, kNormal);
    SetRowStateAndDraw(row, kSelected);
    currentRow_ = row;
}

void SkinListView::OnLeftDown(std::intptr_t point) {
    int row = 0, column = 0, width = 0;
    bool border = false;
    const bool hit = HitTest(PointX(point), PointY(point), &row, &column, &border, &width);
    // A press on a border starts a column resize and captures the mouse, so moves outside the
    // control still reach it; such a press selects nothing.
    if (border) {
        dragging_ = true;
        onBorder_ = true;
        CaptureMouse();
        return;
    }
    if (!hit) return;
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    // Single selection moves the highlight only when the pressed row is the hot row or there is no
    // hot row, but currentRow_ follows the click either way.
    if (singleSelection_) {
        if (row == hotRow_ || hotRow_ == 0) SelectSingle(row);
        currentRow_ = row;
    } else if (ctrl) {
        if (IsMultiSelected(row)) {
            multiSelection_.erase(std::find(multiSelection_.begin(), multiSelection_.end(), row));
            SetRowStateAndDraw(row, kNormal);
        } else {
            multiSelection_.push_back(row);
            SetRowStateAndDraw(row, kSelected);
        }
        currentRow_ = row;
    } else if (shift) {
        for (int n : multiSelection_)
            if (Valid(n)) RowAt(n).state = kNormal;
        multiSelection_.clear();
        const int from = Valid(currentRow_) ? currentRow_ : row;
        const int step = row >= from ? 1 : -1;
        for (int n = from;; n += step) {
            RowAt(n).state = kSelected;
            multiSelection_.push_back(n);
            if (n == row) break;
        }
        RenderRows(false, true);
    } else if (!IsMultiSelected(row)) {
        for (int n : multiSelection_)
            if (Valid(n)) SetRowStateAndDraw(n, kNormal);
        multiSelection_.clear();
        if (Valid(currentRow_) && currentRow_ != row) SetRowStateAndDraw(currentRow_, kNormal);
        multiSelection_.push_back(row);
        SetRowStateAndDraw(row, kSelected);
        currentRow_ = row;
    } else {
        currentRow_ = row;
    }
    Refresh();
}

void SkinListView::OnRightDown(std::intptr_t point) {
    // The row under the pointer is the one a context menu acts on: it becomes the selection first, so
    // "下载" starts the file the user right-clicked, not an earlier one.
    int row = 0, column = 0, width = 0;
    bool border = false;
    if (!HitTest(PointX(point), PointY(point), &row, &column, &border, &width)) return;
    if (singleSelection_) {
        SelectSingle(row);
    } else if (!IsMultiSelected(row)) {
        for (int n : multiSelection_)
            if (Valid(n)) SetRowStateAndDraw(n, kNormal);
        multiSelection_.clear();
        if (Valid(currentRow_) && currentRow_ != row) SetRowStateAndDraw(currentRow_, kNormal);
        multiSelection_.push_back(row);
        SetRowStateAndDraw(row, kSelected);
        currentRow_ = row;
    }
    Refresh();
}

// Ending a drag releases the capture and rebuilds the layout with the new column width.
void SkinListView::OnLeftUp(std::intptr_t) {
    if (!dragging_) return;
    dragging_ = false;
    onBorder_ = false;
    ReleaseMouse();
    needsLayout_ = true;
    Refresh();
}

void SkinListView::OnMouseMove(std::intptr_t point) {
    int row = 0, column = 0, width = 0;
    bool border = false;
    const bool hit = HitTest(PointX(point), PointY(point), &row, &column, &border, &width);
    if (dragging_) {
        SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
        // Widths of 1 or less are ignored, and an unchanged width causes no repaint.
        if (width > 1 && width != ColumnWidth(resizedColumn_)) {
            SetColumnWidth(resizedColumn_, width);
            needsLayout_ = true;
            Refresh();
        }
        return;
    }
    if (!hit) {
        // Outside the rows, the resize cursor shows over a column border.
        SetCursor(LoadCursorW(nullptr, border ? IDC_SIZEWE : IDC_ARROW));
        return;
    }
    // In hover-select mode the pointer moves the single selection instead of the hot mark.
    if (selectOnHover_) {
        if (row != currentRow_) {
            SelectSingle(row);
            Refresh();
        }
        return;
    }
    if (row == hotRow_) return;
    // The old hot row loses its mark unless it is selected, and a selected row is not turned hot.
    if (Valid(hotRow_) && RowAt(hotRow_).state != kSelected) SetRowStateAndDraw(hotRow_, kNormal);
    hotRow_ = row;
    if (RowAt(row).state != kSelected) SetRowStateAndDraw(row, kHot);
    Refresh();
}

void SkinListView::OnMouseLeave() {
    // Leaving the control ends any drag and clears the hot row and column.
    if (dragging_) {
        dragging_ = false;
        ReleaseMouse();
    }
    if (Valid(hotRow_) && RowAt(hotRow_).state != kSelected) SetRowStateAndDraw(hotRow_, kNormal);
    hotRow_ = 0;
    hotColumn_ = 0;
    Refresh();
}

void SkinListView::OnKeyDown(int key) {
    switch (key) {
    case VK_DOWN:
        // Up and down move a single selection by one, clearing any multi-selection, and scroll the
        // new row into view. Left and right move the horizontal bar by 4 pixels.
        if (currentRow_ < RowCount()) {
            Selection(currentRow_ + 1);
            EnsureVisible(currentRow_);
        }
        break;
    case VK_UP:
        if (currentRow_ > 1) {
            Selection(currentRow_ - 1);
            EnsureVisible(currentRow_);
        }
        break;
    case VK_LEFT:
        horizontalBar_.Position(horizontalBar_.Position() - 4);
        horizontalBar_.Refresh();
        break;
    case VK_RIGHT:
        horizontalBar_.Position(horizontalBar_.Position() + 4);
        horizontalBar_.Refresh();
        break;
    default: break;
    }
}

// ---- [SECTION] scrolling ----------------------------------------------------------------------------------

void SkinListView::ScrollBy(int pixels) {
    // Nothing scrolls while every row fits, because the bar is hidden then.
    if (pixels == 0 || !verticalBar_.Visible()) return;
    // The rows and the bar's thumb change together: repaint both, then put them on screen once (every
    // frame of a layered window costs the same whatever its size).
    scrolling_ = true;
    verticalBar_.Position(verticalBar_.Position() + static_cast<float>(pixels));
    scrolling_ = false;
    verticalBar_.Redraw(false);
    Refresh();
}

// Scrolls by just enough to bring the row fully into view. Example: in a rows area 278 high, a row
// at y 270 that is 21 tall scrolls down by 13, and a row at y -8 scrolls up by 8.
void SkinListView::EnsureVisible(int row) {
    if (!Valid(row)) return;
    const FloatRect rect = RowRect(row);
    if (rect.y < 0)
        ScrollBy(static_cast<int>(rect.y));
    else if (rect.y + rect.height > rowsArea_.height)
        ScrollBy(static_cast<int>(rect.y + rect.height - rowsArea_.height));
}

void SkinListView::OnWheel(int, int delta) {
    // A notch (120) moves one row. Smooth wheels and touchpads send smaller deltas: they move a share of a
    // row in their own direction, and what does not make a whole pixel yet is kept for the next one.
    if ((wheelRemainder_ > 0 && delta < 0) || (wheelRemainder_ < 0 && delta > 0)) wheelRemainder_ = 0;
    // Example with rowHeight_ 21: one notch of 120 gives 2520 / 120 = 21 pixels and no remainder.
    // A touchpad delta of 30 gives 630 / 120 = 5 pixels and keeps 30 for next time.
    wheelRemainder_ += delta * rowHeight_;
    const int pixels = wheelRemainder_ / WHEEL_DELTA;
    wheelRemainder_ -= pixels * WHEEL_DELTA;
    ScrollBy(-pixels);  // wheel away from the user (positive) scrolls up
}

void SkinListView::OnChildEvent(ControlHandle source, const ControlEventRecord& event) {
    // Only scroll events from the list's own two bars count. A sideways scroll needs only chrome_
    // recomposed with the shifted header, since rowsSurface_ is already as wide as the content. A
    // vertical scroll re-renders the visible rows at the new offset.
    if (event.code != ControlEvent::kScrolled) return;
    if (source == horizontalBar_.Handle()) {
        xOffset_ = -static_cast<int>(event.p1);
        chromeDirty_ = true;
    } else if (source == verticalBar_.Handle()) {
        yOffset_ = -static_cast<int>(event.p1);
        RenderRows(true, true);
    } else {
        return;
    }
    if (scrolling_) return;  // ScrollBy shows the list and its bar together
    Refresh();
}
