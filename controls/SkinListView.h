// SkinListView — a report list: a header of columns, rows of text cells, single or multiple selection, a
// highlighted row under the pointer, column widths the user drags, the keyboard and the wheel, and two
// embedded scroll bars.
//
// It paints from two cached pictures, the header and the visible rows, and draws single rows again into
// the rows picture when their state changes. Only the rows that can be seen are ever drawn, so the cost of
// a repaint does not grow with the number of rows: a share of ten thousand files scrolls as smoothly as
// ten. Rows that share a text style share its drawing objects.
//
// List types: 0 report with a header (the one the program uses), 1 several items per line, 2 plain rows.
// Rows and columns are numbered from 1; row 0 means none.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/SkinControl.h"
#include "controls/SkinScrollBar.h"
#include "skin/TextResources.h"
#include "skin/ToolkitDefaults.h"

class SkinListView : public SkinControl {
public:
    // Row states.
    static constexpr int kNormal = 0, kHot = 3, kSelected = 4;
    // Grid flags.
    static constexpr int kHorizontalLines = 1, kVerticalLines = 2;
    static constexpr int kBarThickness = 16;

    struct FloatRect {
        float x = 0, y = 0, width = 0, height = 0;
    };

    SkinListView();
    ~SkinListView() override;

    bool Create(UiObjectId parent, UiRect bounds, std::optional<int> listType = std::nullopt, int rowSpacing = 0,
                bool headerHidden = false, std::optional<int> gridFlags = std::nullopt,
                std::optional<bool> singleSelection = std::nullopt, ArgbColour hotRowColour = 0,
                ArgbColour selectedRowColour = 0, std::optional<ArgbColour> backgroundColour = std::nullopt,
                std::optional<ArgbColour> lineColour = std::nullopt, bool visible = true, bool disabled = false);

    // Appends a row, or inserts it before `position`; only when the list has a column. Returns its number
    // (0 when nothing was added).
    int AddRow(std::optional<int> position, const std::wstring& firstCell, const FontSpec& textStyle,
               Gdiplus::GpImage* firstPicture = nullptr, std::intptr_t valueA = 0, std::intptr_t valueB = 0);
    // Appends a column, or inserts it before `position`; every row gets an empty cell there.
    int InsertColumn(std::optional<int> position, const std::wstring& title, const FontSpec& textStyle, int width = 50,
                     Gdiplus::GpImage* picture = nullptr);
    // Sets a cell's text and returns it; empty text when the cell does not exist (nothing changes then).
    std::wstring SetItemText(int row, std::optional<int> column, const std::wstring& text);
    int Selection(std::optional<int> row = std::nullopt);
    void DeleteRow(int row);
    [[nodiscard]] std::wstring GetItemText(int row, int column = 1) const;
    // The point in control coordinates. True when a row was hit.
    bool HitTest(int x, int y, int* row, int* column, bool* onBorder, int* newWidth);
    void PlaceScrollBars();
    void ComputeLayout();
    virtual void OnLayout(const FloatRect& /*view*/, const FloatRect& /*header*/, const FloatRect& /*rows*/) {}
    void PaintBackground(Gdiplus::GpGraphics* graphics);
    void RenderHeader();
    void RenderRows(bool recreate, bool draw);
    [[nodiscard]] int FirstVisibleRow(int x, int y) const;
    void DrawRow(int row);
    [[nodiscard]] int ColumnCount() const noexcept { return static_cast<int>(columns_.size()); }
    int RowState(int row, std::optional<int> state = std::nullopt);
    [[nodiscard]] bool IsValidCell(std::optional<int> row, std::optional<int> column) const;
    [[nodiscard]] FloatRect RowRect(int row) const;
    [[nodiscard]] int RowCount() const noexcept { return static_cast<int>(rows_.size()); }
    void SetColumnWidth(int column, int width);
    void Clear();
    bool IsMultiSelected(int row, int* index = nullptr) const;
    [[nodiscard]] std::intptr_t RowValue(int row) const;
    [[nodiscard]] std::wstring ColumnTitle(int column) const;
    void SetColumnTitle(int column, const std::wstring& title);
    [[nodiscard]] int ColumnWidth(int column) const;
    bool SelectOnHover(std::optional<bool> on = std::nullopt);
    [[nodiscard]] int HotRow() const noexcept { return hotRow_; }
    void DeleteColumn(int column);
    [[nodiscard]] int MultiSelectionCount() const noexcept { return static_cast<int>(multiSelection_.size()); }
    [[nodiscard]] bool IsSelected(int row) const { return Valid(row) && RowAt(row).state == kSelected; }
    bool AddToSelection(int row);
    void SetColumnPicture(int column, Gdiplus::GpImage* picture);
    void Relayout();

    // ---- reading the layout (tests and the program) ------------------------------------------------------
    [[nodiscard]] int RowHeight() const noexcept { return rowHeight_; }
    [[nodiscard]] int HeaderHeight() const noexcept { return headerHeight_; }
    [[nodiscard]] int ContentWidth() const noexcept { return contentWidth_; }
    [[nodiscard]] int ContentHeight() const noexcept { return contentHeight_; }
    [[nodiscard]] int XOffset() const noexcept { return xOffset_; }
    [[nodiscard]] int YOffset() const noexcept { return yOffset_; }
    [[nodiscard]] int FirstVisible() const noexcept { return firstVisible_; }
    [[nodiscard]] int LastVisible() const noexcept { return lastVisible_; }
    [[nodiscard]] FloatRect RowsArea() const noexcept { return rowsArea_; }
    [[nodiscard]] FloatRect HeaderRect() const noexcept { return headerRect_; }
    [[nodiscard]] SkinScrollBar& HorizontalBar() noexcept { return horizontalBar_; }
    [[nodiscard]] SkinScrollBar& VerticalBar() noexcept { return verticalBar_; }
    // How many rows the last repaint drew (a repaint draws only what can be seen).
    [[nodiscard]] int RowsDrawnLastTime() const noexcept { return rowsDrawn_; }

    // ---- hooks -------------------------------------------------------------------------------------------
    void OnLeftDown(std::intptr_t point) override;
    void OnLeftUp(std::intptr_t point) override;
    void OnRightDown(std::intptr_t point) override;
    void OnMouseMove(std::intptr_t point) override;
    void OnKeyDown(int virtualKey) override;
    void Paint(Gdiplus::GpGraphics* graphics) override;
    void OnDestroy() override;
    void OnWheel(int notches, int delta) override;
    void OnMouseLeave() override;
    void OnChildEvent(ControlHandle source, const ControlEventRecord& event) override;
    void OnResized() override;

private:
    struct Column {
        std::wstring title;
        std::shared_ptr<TextResources> style;
        int width = 50;
        Gdiplus::GpImage* picture = nullptr;  // not owned
    };
    struct Row {
        std::vector<std::wstring> cells;
        std::vector<Gdiplus::GpImage*> pictures;  // not owned
        std::shared_ptr<TextResources> style;
        int state = kNormal;
        std::intptr_t valueA = 0;
        std::intptr_t valueB = 0;
    };

    std::shared_ptr<TextResources> StyleFor(const FontSpec& spec);
    void UpdateContentWidth();
    void UpdateVerticalBar();
    void UpdateHorizontalBar(int headerWidth);
    void SetRowStateAndDraw(int row, int state);
    void SelectSingle(int row);
    void ScrollBy(int pixels);
    void EnsureVisible(int row);
    [[nodiscard]] bool Valid(int row) const noexcept { return row >= 1 && row <= RowCount(); }
    [[nodiscard]] Row& RowAt(int row) { return rows_[static_cast<size_t>(row - 1)]; }
    [[nodiscard]] const Row& RowAt(int row) const { return rows_[static_cast<size_t>(row - 1)]; }

    // Rows as last drawn, so that scrolling draws only the rows that come into view (text with its glow is
    // the costly part); dropped when a row's text or state changes and all at once when the widths or the
    // numbering change.
    void ForgetRow(int row) { rowCache_.erase(row); }
    void ForgetRows() { rowCache_.clear(); }
    const Surface* RowPicture(int row, const FloatRect& rect);

    std::unordered_map<int, Surface> rowCache_;
    SkinScrollBar horizontalBar_;
    SkinScrollBar verticalBar_;
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    std::vector<std::pair<FontSpec, std::weak_ptr<TextResources>>> styleCache_;
    FloatRect viewRect_;
    ArgbColour lineColour_ = 0;
    bool headerHidden_ = false;
    int listType_ = 0;
    int gridFlags_ = 0;
    bool singleSelection_ = true;
    int rowSpacing_ = 4;
    ArgbColour hotRowColour_ = 0;
    ArgbColour selectedRowColour_ = 0;
    ArgbColour backgroundColour_ = 0;
    int contentWidth_ = 0;
    int contentHeight_ = 0;
    int rowHeight_ = 18;
    int itemWidth_ = 0;
    int itemsPerRow_ = 1;
    UiSize titleBox_{0, 0};
    FloatRect headerRect_, rowsRect_, rowsArea_;
    int headerHeight_ = 0;
    std::vector<int> multiSelection_;
    int xOffset_ = 0;
    int yOffset_ = 0;
    int firstVisible_ = 0;
    int lastVisible_ = 0;
    int currentRow_ = 0;
    int hotRow_ = 0;
    int hotColumn_ = 0;
    bool selectOnHover_ = false;
    bool onBorder_ = false;
    bool dragging_ = false;
    int resizedColumn_ = 0;
    int newWidth_ = 0;
    // Drawn with GDI+ once, put together with the system's fast copies on every repaint: the header, the
    // visible rows, and the list's unchanging part (frame, background and header at the current scroll).
    Surface header_;
    Surface rowsSurface_;
    Surface chrome_;
    bool chromeDirty_ = true;
    bool needsLayout_ = true;
    int wheelRemainder_ = 0;  // partial wheel deltas (smooth wheels, touchpads), kept until they add up
    int rowsDrawn_ = 0;
    bool scrolling_ = false;
};
