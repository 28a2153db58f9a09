#include "controls/SkinListView.h"

#include <algorithm>
#include <cmath>

#include "skin/Drawing.h"

// [SECTION] index: creation · rows and columns · layout · drawing · hit testing · input · scrolling

namespace {

bool SameSpec(const FontSpec& a, const FontSpec& b) {
    return a.style == b.style && a.face == b.face && a.size == b.size && a.colour == b.colour &&
           a.secondColour == b.secondColour;
}

// The text sits 2 pixels lower in faces other than the one the layout was made for.
int FaceShift(const TextResources& style) { return style.spec.face == L"微软雅黑" ? 0 : 2; }

// Clears a rectangle of a picture to transparent (drawing "over" with a transparent brush would change
// nothing).
void ClearRect(Gdiplus::GpGraphics* g, float x, float y, float w, float h) {
    if (w <= 0 || h <= 0) return;
    gdip::GdipSetCompositingMode(g, Gdiplus::CompositingModeSourceCopy);
    UniqueGpSolidFill clear;
    gdip::GdipCreateSolidFill(0, clear.put());
    gdip::GdipFillRectangle(g, clear.get(), x, y, w, h);
    gdip::GdipSetCompositingMode(g, Gdiplus::CompositingModeSourceOver);
}

void Line(Gdiplus::GpGraphics* g, ArgbColour colour, float x1, float y1, float x2, float y2) {
    UniqueGpPen pen;
    gdip::GdipCreatePen1(colour, 1.f, Gdiplus::UnitPixel, pen.put());
    gdip::GdipDrawLine(g, pen.get(), x1, y1, x2, y2);
}

bool MakePicture(int width, int height, UniqueGpBitmap* bitmap, UniqueGpGraphics* graphics) {
    graphics->reset();
    bitmap->reset();
    if (width <= 0 || height <= 0) return false;
    if (gdip::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppPARGB, nullptr, bitmap->put()) != Gdiplus::Ok)
        return false;
    if (gdip::GdipGetImageGraphicsContext(bitmap->get(), graphics->put()) != Gdiplus::Ok) return false;
    gdip::GdipSetTextRenderingHint(graphics->get(), static_cast<Gdiplus::TextRenderingHint>(TextRenderingHint()));
    return true;
}

UiSize PictureSize(Gdiplus::GpImage* picture) { return picture ? ImageSize(picture) : UiSize{0, 0}; }

}  // namespace

// ---- [SECTION] creation ---------------------------------------------------------------------------------------

SkinListView::SkinListView() = default;

SkinListView::~SkinListView() { Destroy(); }

bool SkinListView::Create(UiObjectId parent, UiRect bounds, std::optional<int> listType, int rowSpacing, bool headerHidden,
                          std::optional<int> gridFlags, std::optional<bool> singleSelection, ArgbColour hotRowColour,
                          ArgbColour selectedRowColour, std::optional<ArgbColour> backgroundColour,
                          std::optional<ArgbColour> lineColour, bool visible, bool disabled) {
    if (!Attach(parent, bounds, L"", true, visible, disabled)) return false;
    listType_ = listType.value_or(0);
    headerHidden_ = (listType_ == 1 || listType_ == 2) ? true : headerHidden;
    gridFlags_ = gridFlags.value_or(listType_ == 0 ? kHorizontalLines | kVerticalLines : 0);
    singleSelection_ = singleSelection.value_or(true);
    rowSpacing_ = listType_ == 0 || listType_ == 2 ? 4 : listType_ == 1 ? 6 : rowSpacing;
    hotRowColour_ = hotRowColour;
    selectedRowColour_ = selectedRowColour;
    backgroundColour_ = backgroundColour.value_or(ArgbFromColour(0xFFFFFF, 50));
    lineColour_ = lineColour.value_or(ArgbFromColour(0, 80));
    viewRect_ = {static_cast<float>(bounds.x), static_cast<float>(bounds.y), static_cast<float>(bounds.width),
                 static_cast<float>(bounds.height)};
    horizontalBar_.Create(Handle(), {0, bounds.height - kBarThickness, bounds.width - kBarThickness, kBarThickness}, 0.f,
                          0.f, 0.f, std::nullopt, std::nullopt, true, true, false);
    verticalBar_.Create(Handle(), {bounds.width - kBarThickness, 0, kBarThickness, bounds.height - kBarThickness}, 0.f,
                        0.f, 0.f, std::nullopt, std::nullopt, true, false, false);
    horizontalBar_.SetEventOwner(Handle());
    verticalBar_.SetEventOwner(Handle());
    needsLayout_ = true;
    Redraw();
    return true;
}

void SkinListView::OnDestroy() {
    columns_.clear();
    rows_.clear();
    styleCache_.clear();
    multiSelection_.clear();
    headerGraphics_.reset();
    headerBitmap_.reset();
    rowsGraphics_.reset();
    rowsBitmap_.reset();
    contentWidth_ = contentHeight_ = 0;
    xOffset_ = yOffset_ = 0;
    firstVisible_ = lastVisible_ = currentRow_ = hotRow_ = hotColumn_ = 0;
    dragging_ = onBorder_ = false;
    needsLayout_ = true;
    wheelRemainder_ = 0;
}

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
    const int at = position && *position >= 1 && *position <= count ? *position : count + 1;
    Column column{title, StyleFor(textStyle), width, picture};
    columns_.insert(columns_.begin() + (at - 1), std::move(column));
    for (Row& row : rows_) {
        row.cells.insert(row.cells.begin() + (at - 1), std::wstring());
        row.pictures.insert(row.pictures.begin() + (at - 1), nullptr);
    }
    titleBox_ = MeasureText(title.empty() ? std::wstring(L"\u4E2D") : title, *columns_[static_cast<size_t>(at - 1)].style);
    UpdateContentWidth();
    needsLayout_ = true;
    return at;
}

int SkinListView::AddRow(std::optional<int> position, const std::wstring& firstCell, const FontSpec& textStyle,
                         Gdiplus::GpImage* firstPicture, std::intptr_t valueA, std::intptr_t valueB) {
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
    if (at <= count) {
        // Rows at or after the new one move down by one: so do the numbers that name them.
        for (int& n : multiSelection_)
            if (n >= at) ++n;
        if (currentRow_ >= at) ++currentRow_;
        if (hotRow_ >= at) ++hotRow_;
    }
    UpdateVerticalBar();
    needsLayout_ = true;
    return at;
}

std::wstring SkinListView::SetItemText(int row, std::optional<int> column, const std::wstring& text) {
    const int c = column.value_or(1);
    if (!Valid(row) || c < 1 || c > ColumnCount()) return std::wstring();
    RowAt(row).cells[static_cast<size_t>(c - 1)] = text;
    if (row >= firstVisible_ && row <= lastVisible_ && rowsBitmap_) DrawRow(row);
    return text;
}

std::wstring SkinListView::GetItemText(int row, int column) const {
    if (!Valid(row) || column < 1 || column > ColumnCount()) return std::wstring();
    return RowAt(row).cells[static_cast<size_t>(column - 1)];
}

void SkinListView::DeleteRow(int row) {
    if (!Valid(row)) return;
    rows_.erase(rows_.begin() + (row - 1));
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
    if (state) SetRowStateAndDraw(row, *state);
    return RowAt(row).state;
}

bool SkinListView::IsValidCell(std::optional<int> row, std::optional<int> column) const {
    if (row && !Valid(*row)) return false;
    if (column && (*column < 1 || *column > ColumnCount())) return false;
    return true;
}

bool SkinListView::IsMultiSelected(int row, int* index) const {
    auto it = std::find(multiSelection_.begin(), multiSelection_.end(), row);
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
    columns_[static_cast<size_t>(column - 1)].width = std::max(0, width);
    UpdateContentWidth();
}

void SkinListView::DeleteColumn(int column) {
    if (column < 1 || column > ColumnCount()) return;
    columns_.erase(columns_.begin() + (column - 1));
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
    if (singleSelection_ || !Valid(row) || IsMultiSelected(row)) return false;
    multiSelection_.push_back(row);
    SetRowStateAndDraw(row, kSelected);
    Refresh();
    return true;
}

int SkinListView::Selection(std::optional<int> row) {
    if (row) {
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
    multiSelection_.clear();
    xOffset_ = yOffset_ = 0;
    firstVisible_ = lastVisible_ = currentRow_ = hotRow_ = 0;
    contentHeight_ = 0;
    wheelRemainder_ = 0;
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

void SkinListView::OnResized() {
    viewRect_.width = static_cast<float>(Width());
    viewRect_.height = static_cast<float>(Height());
    needsLayout_ = true;
}

// ---- [SECTION] layout -------------------------------------------------------------------------------------

void SkinListView::UpdateContentWidth() {
    if (listType_ != 0) {
        contentWidth_ = static_cast<int>(rowsRect_.width);
        return;
    }
    int sum = 0;
    for (const Column& c : columns_) sum += c.width;
    if (sum > static_cast<int>(rowsRect_.width)) sum += 12;
    contentWidth_ = std::max(sum, static_cast<int>(rowsRect_.width));
}

void SkinListView::UpdateVerticalBar() {
    if (listType_ == 1) {
        const int lines = itemsPerRow_ > 0 ? (RowCount() + itemsPerRow_ - 1) / itemsPerRow_ : RowCount();
        contentHeight_ = lines * rowHeight_;
    } else {
        contentHeight_ = RowCount() * rowHeight_;
    }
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
        if (yOffset_ != 0) verticalBar_.Position(0.f);
    }
}

void SkinListView::ComputeLayout() {
    const float w = static_cast<float>(Width()), h = static_cast<float>(Height());
    viewRect_ = {0, 0, w, h};
    headerRect_ = viewRect_;
    rowsRect_ = viewRect_;
    rowHeight_ = std::max(titleBox_.height, 18);
    headerHeight_ = headerHidden_ ? 1 : rowHeight_ + 4;
    headerRect_.height = static_cast<float>(headerHeight_);
    rowsRect_.y = static_cast<float>(headerHeight_);
    rowsRect_.height = h - static_cast<float>(headerHeight_);
    rowsArea_ = rowsRect_;
    if (listType_ == 1) {
        rowHeight_ += 8;
        itemWidth_ = rowHeight_ + 20;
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

int SkinListView::FirstVisibleRow(int x, int y) const {
    (void)x;
    if (rowHeight_ <= 0) return 1;
    if (listType_ == 1) return std::max(1, (y / rowHeight_) * itemsPerRow_ + 1);
    return y <= 0 ? 1 : y / rowHeight_ + 1;
}

SkinListView::FloatRect SkinListView::RowRect(int row) const {
    if (listType_ == 1) {
        const int per = std::max(1, itemsPerRow_);
        const int column = (row - 1) % per, line = (row - 1) / per;
        return {static_cast<float>(column * itemWidth_), static_cast<float>(line * rowHeight_ + yOffset_),
                static_cast<float>(itemWidth_), static_cast<float>(rowHeight_)};
    }
    return {0, static_cast<float>((row - 1) * rowHeight_ + yOffset_),
            listType_ == 0 ? static_cast<float>(contentWidth_) : rowsArea_.width, static_cast<float>(rowHeight_)};
}

// ---- [SECTION] drawing ------------------------------------------------------------------------------------

void SkinListView::UpdateHorizontalBar(int headerWidth) {
    if (listType_ != 0) return;
    if (headerWidth > static_cast<int>(rowsRect_.width)) {
        const float maximum = static_cast<float>(headerWidth) - rowsArea_.width + 2;
        horizontalBar_.Maximum(maximum);
        if (horizontalBar_.Position() > maximum) horizontalBar_.Position(maximum);
    } else if (horizontalBar_.Position() != 0) {
        horizontalBar_.Position(0.f);
    }
}

void SkinListView::RenderHeader() {
    const int width = std::max(static_cast<int>(headerRect_.width), contentWidth_);
    const int height = static_cast<int>(headerRect_.height);
    UiSize current = headerBitmap_ ? ImageSize(headerBitmap_.get()) : UiSize{};
    if (current.width != width || current.height != height) MakePicture(width, height, &headerBitmap_, &headerGraphics_);
    UpdateHorizontalBar(width);
    Gdiplus::GpGraphics* g = headerGraphics_.get();
    if (!g) return;
    gdip::GdipGraphicsClear(g, 0);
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
            if (c.width == 0) continue;
            const UiSize picture = PictureSize(c.picture);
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
            Line(g, ArgbFromColour(0, 51), x + c.width - 1, 2, x + c.width - 1, cellHeight - 3);
            x += static_cast<float>(c.width);
        }
    }
    Line(g, ArgbFromColour(0, 51), 0, headerRect_.height - 1, static_cast<float>(width), headerRect_.height - 1);
}

void SkinListView::RenderRows(bool recreate, bool draw) {
    const int width = listType_ == 1 ? static_cast<int>(rowsRect_.width) : std::max(contentWidth_, static_cast<int>(rowsRect_.width));
    const int height = static_cast<int>(rowsRect_.height);
    const UiSize current = rowsBitmap_ ? ImageSize(rowsBitmap_.get()) : UiSize{};
    if (recreate) {
        // The same size comes back on every scroll: clearing the picture is enough.
        if (current.width != width || current.height != height)
            MakePicture(width, height, &rowsBitmap_, &rowsGraphics_);
        else if (rowsGraphics_)
            gdip::GdipGraphicsClear(rowsGraphics_.get(), 0);
    }
    firstVisible_ = FirstVisibleRow(-xOffset_, -yOffset_);
    lastVisible_ = firstVisible_ - 1;
    rowsDrawn_ = 0;
    if (!draw || !rowsGraphics_) return;
    for (int row = firstVisible_; row <= RowCount(); ++row) {
        if (RowRect(row).y >= rowsArea_.height) break;
        lastVisible_ = row;
        DrawRow(row);
        ++rowsDrawn_;
    }
}

void SkinListView::DrawRow(int row) {
    Gdiplus::GpGraphics* g = rowsGraphics_.get();
    if (!g || !Valid(row) || row < firstVisible_ || (lastVisible_ >= firstVisible_ && row > lastVisible_)) return;
    const Row& r = RowAt(row);
    const FloatRect rect = RowRect(row);
    ClearRect(g, rect.x, rect.y, rect.width, rect.height);
    const ArgbColour highlight = r.state == kHot ? hotRowColour_ : r.state == kSelected ? selectedRowColour_ : 0;
    if (highlight != 0) FillArgbRect(g, highlight, static_cast<int>(rect.x) + 1, static_cast<int>(rect.y),
                                     static_cast<int>(rect.width) - 3, static_cast<int>(rect.height) - 2);
    if (r.style) {
        // One line of text is as tall in every cell of the row: measured once per style.
        const UiSize line = MeasureText(L"\u4E2D", *r.style, g);
        float x = rect.x;
        for (size_t c = 0; c < columns_.size(); ++c) {
            const int columnWidth = columns_[c].width;
            if (listType_ == 1 && c > 0) break;
            const UiSize picture = PictureSize(r.pictures[c]);
            if (r.pictures[c])
                DrawImageTransparent(g, r.pictures[c],
                                     UiRect{static_cast<int>(x) + 1, static_cast<int>(rect.y + (rect.height - picture.height) / 2),
                                            picture.width, picture.height});
            if (!r.cells[c].empty())
                DrawSkinText(g, *r.style, r.cells[c],
                             UiRect{static_cast<int>(x) + picture.width,
                                    static_cast<int>(rect.y + (rect.height - line.height) / 2) + FaceShift(*r.style),
                                    std::max(1, (listType_ == 1 ? static_cast<int>(rect.width) : columnWidth) - picture.width),
                                    line.height});
            x += static_cast<float>(columnWidth);
        }
    }
    const ArgbColour grid = ArgbFromColour(0, 51);
    if (listType_ == 0 && (gridFlags_ & kVerticalLines)) {
        float x = rect.x;
        for (const Column& c : columns_) {
            x += static_cast<float>(c.width);
            Line(g, grid, x - 1, rect.y, x - 1, rect.y + rect.height - 1);
        }
    }
    if (gridFlags_ & kHorizontalLines)
        Line(g, grid, rect.x, rect.y + rect.height - 1, rect.x + rect.width, rect.y + rect.height - 1);
}

void SkinListView::PaintBackground(Gdiplus::GpGraphics* g) {
    if (lineColour_ != 0) DrawRect(g, lineColour_, 0, 0, Width() - 1, Height() - 1);
    FillArgbRect(g, backgroundColour_, 0, 0, Width(), Height());
}

void SkinListView::Paint(Gdiplus::GpGraphics* g) {
    if (needsLayout_) {
        needsLayout_ = false;
        ComputeLayout();
        RenderHeader();
        RenderRows(true, true);
        PlaceScrollBars();
    }
    PaintBackground(g);
    if (!headerHidden_ && headerBitmap_) {
        gdip::GdipSetClipRect(g, headerRect_.x, headerRect_.y, headerRect_.width, headerRect_.height,
                              Gdiplus::CombineModeReplace);
        gdip::GdipDrawImageI(g, headerBitmap_.get(), static_cast<INT>(headerRect_.x) + xOffset_, static_cast<INT>(headerRect_.y));
    }
    if (rowsBitmap_) {
        gdip::GdipSetClipRect(g, rowsArea_.x, rowsArea_.y, rowsArea_.width, rowsArea_.height, Gdiplus::CombineModeReplace);
        gdip::GdipDrawImageI(g, rowsBitmap_.get(), static_cast<INT>(rowsRect_.x) + xOffset_, static_cast<INT>(rowsRect_.y));
    }
    gdip::GdipResetClip(g);
}

void SkinListView::SetRowStateAndDraw(int row, int state) {
    if (!Valid(row)) return;
    RowAt(row).state = state;
    DrawRow(row);
}

// ---- [SECTION] hit testing --------------------------------------------------------------------------------

bool SkinListView::HitTest(int x, int y, int* row, int* column, bool* onBorder, int* newWidth) {
    *row = -1;
    *column = 1;
    *onBorder = false;
    const float px = static_cast<float>(x) + viewRect_.x, py = static_cast<float>(y) + viewRect_.y;
    if (!headerHidden_ && py >= headerRect_.y && py < headerRect_.y + headerRect_.height) {
        const float hx = px - static_cast<float>(xOffset_);
        float left = 0;
        for (int c = 1; c <= ColumnCount(); ++c) {
            const float right = left + static_cast<float>(columns_[static_cast<size_t>(c - 1)].width);
            if (hx >= left && hx <= right) {
                *column = c;
                *row = 0;
                if (!dragging_ && right - hx < 3) {
                    *onBorder = true;
                    resizedColumn_ = c;
                }
            }
            left = right;
        }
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
    const float rx = px - rowsArea_.x - (listType_ == 0 ? static_cast<float>(xOffset_) : 0.f), ry = py - rowsArea_.y;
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
    if (border) {
        dragging_ = true;
        onBorder_ = true;
        CaptureMouse();
        return;
    }
    if (!hit) return;
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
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
        if (width > 1 && width != ColumnWidth(resizedColumn_)) {
            SetColumnWidth(resizedColumn_, width);
            needsLayout_ = true;
            Refresh();
        }
        return;
    }
    if (!hit) {
        SetCursor(LoadCursorW(nullptr, border ? IDC_SIZEWE : IDC_ARROW));
        return;
    }
    if (selectOnHover_) {
        if (row != currentRow_) {
            SelectSingle(row);
            Refresh();
        }
        return;
    }
    if (row == hotRow_) return;
    if (Valid(hotRow_) && RowAt(hotRow_).state != kSelected) SetRowStateAndDraw(hotRow_, kNormal);
    hotRow_ = row;
    if (RowAt(row).state != kSelected) SetRowStateAndDraw(row, kHot);
    Refresh();
}

void SkinListView::OnMouseLeave() {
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
    if (pixels == 0 || !verticalBar_.Visible()) return;
    verticalBar_.Position(verticalBar_.Position() + static_cast<float>(pixels));
    verticalBar_.Refresh();
}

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
    wheelRemainder_ += delta * rowHeight_;
    const int pixels = wheelRemainder_ / WHEEL_DELTA;
    wheelRemainder_ -= pixels * WHEEL_DELTA;
    ScrollBy(-pixels);  // wheel away from the user (positive) scrolls up
}

void SkinListView::OnChildEvent(ControlHandle source, const ControlEventRecord& event) {
    if (event.code != ControlEvent::kScrolled) return;
    if (source == horizontalBar_.Handle()) {
        xOffset_ = -static_cast<int>(event.p1);
    } else if (source == verticalBar_.Handle()) {
        yOffset_ = -static_cast<int>(event.p1);
        RenderRows(true, true);
    } else {
        return;
    }
    Refresh();
}
