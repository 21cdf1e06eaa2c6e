/*
 * Turns the rows of a balance run into one PNG chart with cairo. writeBalancePlot groups the rows
 * by campaign and stage, then paints from back to front: try bars, grid and axes, target lines,
 * hit point lines, title and legend. A Frame turns stages, percentages and tries into pixels, so
 * that what the separate helpers draw lines up. The groups hold pointers into the caller's rows,
 * which must stay in place until the lines are drawn.
 */
#include "desktop/dev/BalancePlot.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "desktop/dev/Balance.h"

namespace dev {

namespace {

// Pixels kept free around the plot area. The top strip has to fit the title and the legend row,
// whose text baselines are at 30 and 56; the others fit the axis numbers and axis titles.
constexpr double kLeft = 70, kRight = 70, kTop = 76, kBottom = 64;

// Maps chart values to pixels. Since y grows down, y0 (bottom) is the larger number and higher
// values are subtracted from it.
struct Frame {
    double x0, x1, y0, y1;  // the plot area: left, right, bottom, top (y grows down)
    int first, last;
    int maxTries;
    // Stages 1 to 60 on a picture 1100 wide run from x 70 to 1030, about 16.3 pixels apart. The
    // span of at least 1 avoids a division by zero for a single stage, which then sits on the left
    // edge.
    double x(double stage) const
    {
        const int span = std::max(1, last - first);
        return x0 + (stage - first) * (x1 - x0) / span;
    }
    // With the default height of 560 the area runs from y 496 up to 76, so 80 % lies at 496 - 0.8
    // * 420 = 160.
    double hp(double percent) const { return y0 - percent / 100.0 * (y0 - y1); }
    // n is a double, so the division keeps its fraction; maxTries must not be 0, which the caller
    // ensures by starting it at 4.
    double tries(double n) const { return y0 - n / maxTries * (y0 - y1); }
};

// Draws in the current colour with y as the baseline. alignX is the share of the text's width that
// goes left of x: 0 starts there, 0.5 centres, 1 ends there.
void text(cairo_t* cr, double x, double y, const std::string& s, double size, double alignX = 0)
{
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - alignX * e.width, y);
    cairo_show_text(cr, s.c_str());
}

// Called after the bars are filled, so that the grid lines stay visible across them, and before
// the hit point lines, which go on top.
void axes(cairo_t* cr, const Frame& f)
{
    cairo_set_line_width(cr, 1);
    for (int p = 0; p <= 100; p += 20) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, f.x0, f.hp(p));
        cairo_line_to(cr, f.x1, f.hp(p));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.15, 0.3, 0.7);
        text(cr, f.x0 - 8, f.hp(p) + 4, std::to_string(p), 12, 1);
    }
    cairo_set_source_rgb(cr, 0.75, 0.4, 0.1);
    for (int t = 0; t <= f.maxTries; ++t) text(cr, f.x1 + 8, f.tries(t) + 4, std::to_string(t), 12);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    const int span = f.last - f.first;
    // Stages 1 to 60 have a span of 59 and so get a label at every fifth stage.
    const int step = span > 40 ? 5 : span > 15 ? 2 : 1;
    for (int s = f.first; s <= f.last; ++s) {
        // The first and last stage and the round ones between.
        if (s % step != 0 && s != f.first && s != f.last) continue;
        // Drops a round stage whose label would run into the first or last one. With step 5 the
        // limit is 2, so a range starting at 4 skips the label 5; with steps 1 and 2 nothing is
        // dropped.
        if (s != f.first && s != f.last && (s - f.first < step / 2 || f.last - s < step / 2)) continue;
        cairo_move_to(cr, f.x(s), f.y0);
        cairo_line_to(cr, f.x(s), f.y0 + 5);
        cairo_stroke(cr);
        text(cr, f.x(s), f.y0 + 19, std::to_string(s), 12, 0.5);
    }
    cairo_rectangle(cr, f.x0, f.y1, f.x1 - f.x0, f.y0 - f.y1);
    cairo_stroke(cr);
    text(cr, (f.x0 + f.x1) / 2, f.y0 + 42, "stage", 14, 0.5);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.15, 0.3, 0.7);
    // Moving the origin first and turning after makes the text centre on this point and read
    // upwards. The save and restore around it keep the turn from affecting later drawing.
    cairo_translate(cr, 24, (f.y0 + f.y1) / 2);
    cairo_rotate(cr, -1.5707963);
    text(cr, 0, 0, "castle hit points left (%)", 14, 0.5);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.75, 0.4, 0.1);
    cairo_translate(cr, f.x1 + 44, (f.y0 + f.y1) / 2);
    cairo_rotate(cr, 1.5707963);
    text(cr, 0, 0, "tries", 14, 0.5);
    cairo_restore(cr);
}

// The map is ordered by stage, so the line runs left to right; a stage without a row is bridged by
// a straight segment.
void hpLine(cairo_t* cr, const Frame& f, const std::map<int, const StageRow*>& stages, bool bold)
{
    bool started = false;
    for (const auto& [stage, r] : stages) {
        if (!started)
            cairo_move_to(cr, f.x(stage), f.hp(r->hpLeft));
        else
            cairo_line_to(cr, f.x(stage), f.hp(r->hpLeft));
        started = true;
    }
    cairo_set_line_width(cr, bold ? 2.5 : 1);
    if (bold)
        cairo_set_source_rgb(cr, 0.1, 0.25, 0.75);
    else
        cairo_set_source_rgba(cr, 0.3, 0.4, 0.6, 0.45);
    cairo_stroke(cr);
    if (!bold) return;
    for (const auto& [stage, r] : stages) {
        // The stroke above and each fill clear the path, so the dots are not joined to each other
        // or to the line.
        cairo_arc(cr, f.x(stage), f.hp(r->hpLeft), 3, 0, 6.2831853);
        if (r->won)
            cairo_set_source_rgb(cr, 0.1, 0.25, 0.75);
        else
            cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
        cairo_fill(cr);
    }
}

}  // namespace

bool writeBalancePlot(const std::vector<StageRow>& rows, const PlotSetup& setup, const std::string& path)
{
    std::map<int, std::map<int, const StageRow*>> byCampaign;
    std::map<int, int> mostTries;
    // An axis of at least 4 keeps the 3-try line below the top edge; a stage with more tries
    // stretches it.
    int maxTries = 4;
    for (const StageRow& r : rows) {
        if (r.stage < setup.firstStage || r.stage > setup.lastStage) continue;
        // A later row for the same campaign and stage replaces the earlier one here, while
        // mostTries keeps the larger count of both.
        byCampaign[r.campaign][r.stage] = &r;
        mostTries[r.stage] = std::max(mostTries[r.stage], r.tries);
        maxTries = std::max(maxTries, r.tries);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, setup.width, setup.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    const Frame f{kLeft,   setup.width - kRight, setup.height - kBottom,
                  kTop,    setup.firstStage,     setup.lastStage,
                  maxTries};
    // Bars take 60 % of a stage's share of the width: 960 / 60 * 0.6 = 9.6 pixels for 60 stages,
    // and at least 2 for long ranges.
    const double barWidth = std::max(2.0, (f.x1 - f.x0) / std::max(1, f.last - f.first + 1) * 0.6);

    // Tries: the first campaign's bars, the most of any campaign as a tick.
    if (auto first = byCampaign.find(1); first != byCampaign.end())
        for (const auto& [stage, r] : first->second) {
            // Stages beyond the 3-try target stand out by a more opaque bar.
            cairo_set_source_rgba(cr, 0.95, 0.6, 0.25, r->tries > 3 ? 0.95 : 0.55);
            cairo_rectangle(cr, f.x(stage) - barWidth / 2, f.tries(r->tries), barWidth,
                            f.y0 - f.tries(r->tries));
            cairo_fill(cr);
        }
    cairo_set_source_rgb(cr, 0.45, 0.25, 0.05);
    cairo_set_line_width(cr, 2);
    for (const auto& [stage, n] : mostTries) {
        cairo_move_to(cr, f.x(stage) - barWidth / 2, f.tries(n));
        cairo_line_to(cr, f.x(stage) + barWidth / 2, f.tries(n));
        cairo_stroke(cr);
    }

    axes(cr, f);

    // The targets: at most 3 tries; the opening stages above 80 %.
    const double dash[] = {6, 4};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1.2);
    cairo_set_source_rgb(cr, 0.8, 0.2, 0.1);
    cairo_move_to(cr, f.x0, f.tries(3));
    cairo_line_to(cr, f.x1, f.tries(3));
    cairo_stroke(cr);
    if (setup.firstStage <= 3) {
        cairo_set_source_rgb(cr, 0.1, 0.5, 0.2);
        // The 6 pixels added at both ends leave a visible dash even when the range holds a single
        // opening stage.
        cairo_move_to(cr, f.x(setup.firstStage) - 6, f.hp(80));
        cairo_line_to(cr, f.x(std::min(3, setup.lastStage)) + 6, f.hp(80));
        cairo_stroke(cr);
    }
    // The dash pattern stays set in the context; without this reset the hit point lines and legend
    // marks would be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);

    // The thin lines go first so that campaign 1 lies on top of them.
    for (const auto& [campaign, stages] : byCampaign)
        if (campaign != 1) hpLine(cr, f, stages, false);
    if (auto first = byCampaign.find(1); first != byCampaign.end()) hpLine(cr, f, first->second, true);

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, setup.width / 2.0, 30, setup.title, 17, 0.5);
    // Legend: one row between the title and the plot; each entry its mark
    // (a line of the given width, or a bar for width 0) in its colour.
    struct Entry {
        double r, g, b, a, width;
        const char* label;
        double advance;
    };
    const Entry legend[] = {
        {0.1, 0.25, 0.75, 1, 2.5, "hit points left, campaign 1 (red dot: lost)", 300},
        {0.3, 0.4, 0.6, 0.6, 1, "other campaigns", 150},
        {0.95, 0.6, 0.25, 0.7, 0, "tries, campaign 1 (tick: most of any campaign; dashed: 3)", 0}};
    double lx = f.x0 + 10;
    const double ly = 56;
    for (const Entry& e : legend) {
        cairo_set_source_rgba(cr, e.r, e.g, e.b, e.a);
        if (e.width > 0) {
            cairo_set_line_width(cr, e.width);
            cairo_move_to(cr, lx, ly - 4);
            cairo_line_to(cr, lx + 24, ly - 4);
            cairo_stroke(cr);
        } else {
            cairo_rectangle(cr, lx, ly - 10, 24, 10);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        text(cr, lx + 30, ly, e.label, 12);
        lx += e.advance;
    }

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // cairo keeps an error in the surface rather than stopping, so a surface that could not be
    // created also ends up as false here.
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    // The text's fonts came through fontconfig: its caches and cairo's go, so
    // that nothing is left behind in the process.
    cairo_debug_reset_static_data();
    // cairo is reset first, after its context and surface are destroyed, because its cached fonts
    // can still hold fontconfig objects.
    FcFini();
    return ok;
}

}  // namespace dev
