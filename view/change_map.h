// The change map on the vertical scroller, reduced to pixel rows: each
// pixel row of the track shows the kind of difference (added, removed,
// changed) that covers most of it, so a comparison with more differences
// than the map has pixels still shows where each kind lies; and which
// difference a click on the map means.
#pragma once

#include <cstdint>
#include <vector>

struct diff_t;
struct diff_file_t;

// One difference's mark along the track, in the scroller's coordinates.
struct change_map_mark_t {
    float y;      // top
    float h;      // height (a mark thinner than a pixel still shows)
    int32_t kind; // DIFF_ADDED, DIFF_REMOVED or DIFF_CHANGED
};

// The kind shown by each pixel row first_px .. first_px + n_px - 1: the kind
// whose marks cover most of that row, 0 where no mark touches it. On a tie
// a change wins over a removal, a removal over an addition.
std::vector<int32_t> change_map_pixel_kinds(const std::vector<change_map_mark_t> &marks,
                                            int32_t first_px, int32_t n_px);

// Where a difference's mark lies on a track whose marks span len from top,
// in a comparison of n rows.
change_map_mark_t change_map_mark_of(const diff_t &d, float top, float len, float n);

// The same kinds for the differences of a laid-out comparison, their marks
// placed by change_map_mark_of on that track, made as they are counted: a
// million differences cost no list of a million marks.
std::vector<int32_t> change_map_record_kinds(const diff_file_t *f, float top, float len, int32_t first_px,
                                             int32_t n_px);

// The mark a click at y means: of the marks on that pixel row, the first of
// the kind the row shows; otherwise the nearest mark within `reach` pixels.
// -1 when there is none.
int32_t change_map_mark_at(const std::vector<change_map_mark_t> &marks, float y, float reach);

// The packed colour of a kind's marks: its rows' colour a little darker, so
// it shows on the scroller's track.
int32_t change_map_color(int32_t kind);
