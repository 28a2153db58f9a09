// UiRect — the toolkit's rectangle: a position and a size, {x, y, width, height}, as windows, controls and
// the drawing operations exchange them (unlike RECT, which holds two corners).
#pragma once

struct UiRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend constexpr bool operator==(const UiRect&, const UiRect&) = default;
};

struct UiSize {
    int width = 0;
    int height = 0;

    friend constexpr bool operator==(const UiSize&, const UiSize&) = default;
};

// Distances in from the four sides, as the nine-grid margins of a stretched picture.
struct UiMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend constexpr bool operator==(const UiMargins&, const UiMargins&) = default;
};
