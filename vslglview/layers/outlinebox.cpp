/*
 * Grows and measures boxes of outlines and builds the lookup tables of BoxGrid. Build copies the
 * boxes and sizes a uniform grid over the box that holds them all. It then lays out every cell's
 * box indices in one array, m_members, where m_start gives each cell's slice, so queries read
 * cells without a container per cell. Boxes that would spread over too many cells are listed apart
 * in m_large. CellRange is shared by Build and by the queries, so a box maps to the same cells
 * both times.
 */
#include "layers/outlinebox.h"

#include <cmath>

namespace layers {

using ClipperLib::cInt;

// An empty box may hold any inverted coordinates, not only the far defaults, so it is replaced by
// the other rather than merged with it.
void OutlineBox::Add(const OutlineBox& o)
{
    if (o.IsEmpty())
        return;
    if (IsEmpty()) {
        *this = o;
        return;
    }
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
}

OutlineBox BoxOf(const ClipperLib::Path& outline)
{
    OutlineBox b;
    // An outline with no points gives the default empty box, which meets nothing.
    if (outline.empty())
        return b;
    // Seeding from the first point keeps the far defaults out of the minima and maxima.
    b.x0 = b.x1 = outline[0].X;
    b.y0 = b.y1 = outline[0].Y;
    for (const ClipperLib::IntPoint& p : outline) {
        b.x0 = std::min(b.x0, p.X);
        b.x1 = std::max(b.x1, p.X);
        b.y0 = std::min(b.y0, p.Y);
        b.y1 = std::max(b.y1, p.Y);
    }
    return b;
}

namespace {

// A box may spread over this many cells before it is kept aside.
constexpr double kMaxCellsPerBox = 64;
// Cap on cells along each axis: the grid has at most 4096 x 4096 cells however many boxes there
// are.
constexpr int kMaxCellsPerSide = 4096;

} // namespace

bool BoxGrid::CellRange(const OutlineBox& box, int& cx0, int& cy0, int& cx1, int& cy1) const
{
    if (!box.Meets(m_extent))
        return false;
    // Differences of in-range coordinates; the extent bounds every stored box.
    auto cell = [](cInt v, cInt origin, cInt size, int count) {
        const cInt c = (std::max(v, origin) - origin) / size;
        return int(std::min<cInt>(c, count - 1));
    };
    cx0 = cell(box.x0, m_extent.x0, m_cellW, m_cellsX);
    cx1 = cell(std::min(box.x1, m_extent.x1), m_extent.x0, m_cellW, m_cellsX);
    cy0 = cell(box.y0, m_extent.y0, m_cellH, m_cellsY);
    cy1 = cell(std::min(box.y1, m_extent.y1), m_extent.y0, m_cellH, m_cellsY);
    return true;
}

// Every table is cleared first, so a grid can be built again over new boxes.
void BoxGrid::Build(const std::vector<OutlineBox>& boxes)
{
    m_boxes = boxes;
    m_large.clear();
    m_start.clear();
    m_members.clear();
    m_extent = OutlineBox();
    m_cellsX = m_cellsY = 0;
    double sumW = 0, sumH = 0;
    int counted = 0;
    for (const OutlineBox& b : m_boxes) {
        if (b.IsEmpty())
            continue;
        m_extent.Add(b);
        sumW += double(b.x1 - b.x0) + 1;
        sumH += double(b.y1 - b.y0) + 1;
        ++counted;
    }
    // With no nonempty box, m_cellsX stays 0 and every query returns at once.
    if (counted == 0)
        return;
    // Cells about the size of an average box, about as many as boxes.
    const double extentW = double(m_extent.x1 - m_extent.x0) + 1, extentH = double(m_extent.y1 - m_extent.y0) + 1;
    const double side = std::sqrt(double(counted));
    // With 100 boxes 5 wide on average over an extent 1000 wide, side is 10 and w is max(5, 1000 /
    // 20) = 50, which gives 20 columns.
    double w = std::max(sumW / counted, extentW / std::max(1.0, side * 2));
    double h = std::max(sumH / counted, extentH / std::max(1.0, side * 2));
    w = std::max(w, extentW / kMaxCellsPerSide);
    h = std::max(h, extentH / kMaxCellsPerSide);
    m_cellW = std::max<cInt>(1, cInt(std::ceil(w)));
    m_cellH = std::max<cInt>(1, cInt(std::ceil(h)));
    m_cellsX = int(std::min<double>(kMaxCellsPerSide, std::ceil(extentW / double(m_cellW))));
    m_cellsY = int(std::min<double>(kMaxCellsPerSide, std::ceil(extentH / double(m_cellH))));
    m_cellsX = std::max(1, m_cellsX);
    m_cellsY = std::max(1, m_cellsY);

    const size_t cells = size_t(m_cellsX) * size_t(m_cellsY);
    // Two passes: count the members of each cell, then turn the counts into start offsets and fill
    // the slots.
    std::vector<uint32_t> count(cells + 1, 0);
    std::vector<char> gridded(m_boxes.size(), 0);
    m_firstCell.assign(m_boxes.size(), {0, 0});
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        int cx0, cy0, cx1, cy1;
        if (m_boxes[i].IsEmpty() || !CellRange(m_boxes[i], cx0, cy0, cx1, cy1))
            continue;
        m_firstCell[i] = {cx0, cy0};
        // A box over more than 64 cells would be copied into every one of them; it goes to m_large
        // instead, which each query tests directly.
        if (double(cx1 - cx0 + 1) * double(cy1 - cy0 + 1) > kMaxCellsPerBox) {
            m_large.push_back(int(i));
            continue;
        }
        gridded[i] = 1;
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                ++count[size_t(cy) * size_t(m_cellsX) + size_t(cx)];
    }
    m_start.assign(cells + 1, 0);
    for (size_t c = 0; c < cells; ++c)
        m_start[c + 1] = m_start[c] + count[c];
    m_members.resize(m_start[cells]);
    // fill[c] is the next free slot of cell c, starting at that cell's offset.
    std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        if (!gridded[i])
            continue;
        int cx0, cy0, cx1, cy1;
        // These are the same cells as in the counting pass, so each cell's slice fills exactly.
        CellRange(m_boxes[i], cx0, cy0, cx1, cy1);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                m_members[fill[size_t(cy) * size_t(m_cellsX) + size_t(cx)]++] = int(i);
    }
}

} // namespace layers
