/*
 * Searches a grid of cells for a path from a start to an end, for a footprint of one or more
 * cells. The pixel search converts its points and sizes to cells, calls the cell search and turns
 * the path back into pixels. The cell search moves nodes from the open list to the closed list,
 * offers their four neighbours and sorts the open list again, then follows the parent links back
 * to build the path. Both leave their results in public fields until the next search clears them,
 * and the grid keeps its locks from one search to the next.
 */
#pragma once

// The path search written the slow, obvious way: linked lists, membership by
// walking them, and the in-place exchange sort of the open list after every
// expansion. It is the reference the fast map must agree with, cell for cell,
// on the path, the pixel path, the lists and the grid. Header only, so that
// the tests and the benchmark both compile it as it stands.

#include <climits>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "map/QNAStartPos.h"
#include "map/QNPos.h"

namespace astar_oracle {

// The lists own the nodes through unique_ptr, and parent is a plain pointer into them. Moving or
// swapping the owners leaves the nodes where they are, so the parent links hold until the lists
// are cleared.
struct Node {
    Node* parent = nullptr;
    uint32_t g = 0;
    uint32_t h = 0;
    uint32_t f = 0;
    int32_t row = 0;
    int32_t col = 0;
};

// Converting NaN or a value beyond int32_t is undefined in C++, so these cases are settled first:
// NaN gives 0 and the rest stops at the limits. The cast cuts towards zero, so -0.5 becomes cell
// 0, not -1.
inline int32_t toCell(double v) {
    if (v != v) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Rounds down but gives at least one cell: with cells of 10, a size of 25 gives 2 and a size of 5
// gives 1. The cell size must not be zero, which search() checks before it calls this.
inline unsigned toCells(unsigned size, double cellSize) {
    unsigned n = static_cast<unsigned>(size / cellSize);
    return n == 0 ? 1 : n;
}

class Map {
public:
    Map(unsigned width, unsigned height, unsigned rows, unsigned cols)
        : grid(static_cast<size_t>(rows) * cols, 0), rows(rows), cols(cols), width(width), height(height) {}

    // A cell outside the map reads as 1, that is, as blocked.
    uint8_t getGrid(int row, int col) const {
        if (row < 0 || row >= static_cast<int64_t>(rows) || col < 0 || col >= static_cast<int64_t>(cols)) return 1;
        return grid[static_cast<size_t>(row) * cols + col];
    }
    bool setGrid(int row, int col, uint8_t value) {
        if (row < 0 || row >= static_cast<int64_t>(rows) || col < 0 || col >= static_cast<int64_t>(cols))
            return false;
        grid[static_cast<size_t>(row) * cols + col] = value;
        return true;
    }

    // Testing the first and last row and column is enough for the whole rectangle. The sums are
    // made in 64 bits so that large offsets cannot overflow. A width of 0 puts the last column one
    // before the first, so it is refused at column 0 and accepted at column 1.
    bool isRectValid(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells) const {
        int64_t r0 = static_cast<int64_t>(row) + rowOff, r1 = r0 + hCells - 1;
        int64_t c0 = static_cast<int64_t>(col) + colOff, c1 = c0 + wCells - 1;
        auto rowOk = [this](int64_t r) { return r >= 0 && r < static_cast<int64_t>(rows); };
        auto colOk = [this](int64_t c) { return c >= 0 && c < static_cast<int64_t>(cols); };
        return rowOk(r0) && rowOk(r1) && colOk(c0) && colOk(c1);
    }
    // Writes the whole rectangle or nothing: one that sticks out of the map changes no cell.
    bool fillRect(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells, uint8_t value) {
        if (!isRectValid(row, col, rowOff, colOff, wCells, hCells)) return false;
        int64_t r0 = static_cast<int64_t>(row) + rowOff, c0 = static_cast<int64_t>(col) + colOff;
        for (int64_t r = r0; r < r0 + hCells; ++r)
            for (int64_t c = c0; c < c0 + wCells; ++c) grid[static_cast<size_t>(r) * cols + c] = value;
        return true;
    }
    bool isRectEnoughSpace(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells) const {
        if (!isRectValid(row, col, rowOff, colOff, wCells, hCells)) return false;
        int64_t r0 = static_cast<int64_t>(row) + rowOff, c0 = static_cast<int64_t>(col) + colOff;
        for (int64_t r = r0; r < r0 + hCells; ++r)
            for (int64_t c = c0; c < c0 + wCells; ++c)
                if (grid[static_cast<size_t>(r) * cols + c] != 0) return false;
        return true;
    }
    bool lockRect(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells, uint8_t value) {
        if (!isRectEnoughSpace(row, col, rowOff, colOff, wCells, hCells)) return false;
        return fillRect(row, col, rowOff, colOff, wCells, hCells, value);
    }
    bool unlockRect(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells) {
        return fillRect(row, col, rowOff, colOff, wCells, hCells, 0);
    }

    // Returns 1 when the end was reached, otherwise 0. With 0 the path may still lead to the
    // closed cell nearest to the end.
    int _search(qn::QNAStartPos start, qn::QNAStartPos end, int rowOff, int colOff, unsigned wCells,
                unsigned hCells, unsigned maxCount) {
        openList.clear();
        closeList.clear();
        path.clear();
        endRow = end.row;
        endCol = end.col;
        // The start footprint is freed first, or an object standing there would block its own way.
        // If it does not fit on the map, the search ends with empty lists and an unchanged grid.
        if (!unlockRect(start.row, start.col, rowOff, colOff, wCells, hCells)) return 0;
        this->rowOff = rowOff;
        this->colOff = colOff;
        this->wCells = wCells;
        this->hCells = hCells;

        addNode(nullptr, start.row, start.col, 0);
        Node* best = nullptr;
        int result = 0;
        unsigned count = 0;
        while (!openList.empty()) {
            closeList.push_back(std::move(openList.front()));
            openList.pop_front();
            Node* node = closeList.back().get();
            // The start has no parent and is passed over. The strict comparison keeps the earliest
            // closed node among those equally near to the end.
            if (node->parent && (!best || node->h < best->h)) best = node;
            // When start and end are the same cell the result is 1 with an empty path, since the
            // start has no parent to follow.
            if (node->row == endRow && node->col == endCol) {
                best = node;
                result = 1;
                break;
            }
            if (maxCount != 0) {
                // The limit counts closed nodes and is tested after the goal, so an end reached on
                // the last permitted node still counts. A limit of 1 closes just the start.
                ++count;
                if (count >= maxCount) break;
            }
            // The order up, down, left, right decides how equal costs lie in the open list, and so
            // which path is found.
            if (node->row > 0) offer(node, node->row - 1, node->col);
            if (node->row < static_cast<int64_t>(rows) - 1) offer(node, node->row + 1, node->col);
            if (node->col > 0) offer(node, node->row, node->col - 1);
            if (node->col < static_cast<int64_t>(cols) - 1) offer(node, node->row, node->col + 1);
            sortOpen();
        }
        // The footprint is locked again with 1, whatever values it held before the search.
        lockRect(start.row, start.col, rowOff, colOff, wCells, hCells, 1);
        if (best) {
            // The walk stops at the node without a parent, so the path leaves out the start cell.
            for (Node* n = best; n->parent; n = n->parent) path.push_front(qn::QNAStartPos{n->row, n->col});
            subPath();
        }
        return result;
    }

    int search(qn::QNPos start, qn::QNPos end, qn::QNPos off, unsigned w, unsigned h, unsigned maxCount) {
        pixelPath.clear();
        // The division is done in whole numbers: a width of 103 over 10 columns gives cells of 10,
        // and 3 pixels belong to no column. A width below the number of columns gives 0, which
        // ends the search below.
        double cellW = cols ? static_cast<double>(width / cols) : 0.0;
        double cellH = rows ? static_cast<double>(height / rows) : 0.0;
        if (cellW == 0 || cellH == 0) {
            openList.clear();
            closeList.clear();
            path.clear();
            return 0;
        }
        int result = _search(qn::QNAStartPos{toCell(start.y / cellH), toCell(start.x / cellW)},
                             qn::QNAStartPos{toCell(end.y / cellH), toCell(end.x / cellW)}, toCell(off.y / cellH),
                             toCell(off.x / cellW), toCells(w, cellW), toCells(h, cellH), maxCount);
        for (const qn::QNAStartPos& p : path) pixelPath.push_back(qn::QNPos{p.col * cellW, p.row * cellH});
        // Path points are the upper left corners of their cells, and a reached end takes the exact
        // point asked for instead.
        if (result == 1 && !pixelPath.empty()) pixelPath.back() = end;
        return result;
    }

    std::vector<uint8_t> grid;
    unsigned rows, cols, width, height;
    int32_t endRow = 0, endCol = 0;
    int rowOff = 0, colOff = 0;
    unsigned wCells = 0, hCells = 0;
    std::list<std::unique_ptr<Node>> openList;
    std::list<std::unique_ptr<Node>> closeList;
    std::list<qn::QNAStartPos> path;
    std::list<qn::QNPos> pixelPath;

private:
    // The estimate is the squared distance in cells, while a step costs 10: an end 3 columns and 4
    // rows away gives 25. Far away it exceeds the real cost, so the path found need not be the
    // shortest. It is capped before the cast, which would be undefined beyond 32 bits.
    void addNode(Node* parent, int32_t row, int32_t col, uint32_t g) {
        auto node = std::make_unique<Node>();
        node->parent = parent;
        node->g = g;
        double dc = static_cast<double>(endCol) - col, dr = static_cast<double>(endRow) - row;
        double d = dc * dc + dr * dr;
        node->h = d >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(d);
        node->f = node->g + node->h;
        node->row = row;
        node->col = col;
        openList.push_back(std::move(node));
    }

    // Closed cells are not opened again. An open cell takes the new parent only if that makes it
    // strictly cheaper, so among equal ways the first one found stays.
    void offer(Node* from, int32_t row, int32_t col) {
        if (!isRectEnoughSpace(row, col, rowOff, colOff, wCells, hCells)) return;
        for (const auto& n : closeList)
            if (n->row == row && n->col == col) return;
        for (const auto& n : openList) {
            if (n->row == row && n->col == col) {
                if (from->g + 10 < n->g) {
                    n->parent = from;
                    n->g = from->g + 10;
                    n->f = n->g + n->h;
                }
                return;
            }
        }
        addNode(from, row, col, from->g + 10);
    }

    // This sort is not stable, and its effect on equal costs is part of the reference. Costs 5a,
    // 5b, 3 become 3, 5b, 5a, where a stable sort would give 3, 5a, 5b.
    void sortOpen() {
        for (auto i = openList.begin(); i != openList.end(); ++i) {
            auto j = i;
            for (++j; j != openList.end(); ++j)
                if ((*j)->f < (*i)->f) std::swap(*i, *j);
        }
    }

    // Drops the middle one of three points in one row or column. The cursor stays in place after
    // an erase, so a long run shrinks to its two ends: (0,1), (0,2), (0,3), (1,3) becomes (0,1),
    // (0,3), (1,3).
    void subPath() {
        if (path.size() <= 2) return;
        auto cursor = path.begin();
        while (true) {
            auto next = std::next(cursor);
            if (next == path.end()) break;
            auto after = std::next(next);
            if (after == path.end()) break;
            if ((cursor->row == next->row && next->row == after->row) ||
                (cursor->col == next->col && next->col == after->col))
                path.erase(next);
            else
                cursor = next;
        }
    }
};

}  // namespace astar_oracle
