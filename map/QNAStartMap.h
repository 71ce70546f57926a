#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "map/QNAStartNode.h"
#include "map/QNAStartPos.h"
#include "map/QNPos.h"

namespace qn {

// The path-finding map: width x height pixels in rows x cols cells, one byte
// per cell (0 free, anything else occupied). Objects lock and unlock their
// footprints; a search finds a four-directional path for a footprint.
//
// Scripts see the exact order in which equal-cost nodes are expanded (it
// decides which of several equal paths comes back), so the open list keeps the
// order an in-place exchange sort gives after every expansion. The sort here
// reaches that same order without the quadratic pass: the list is in order
// after each sort, and only the entries just added or lowered are out of place.
class QNAStartMap {
public:
    QNAStartMap(unsigned width, unsigned height, unsigned rows, unsigned cols);
    QNAStartMap(const QNAStartMap&) = delete;
    QNAStartMap& operator=(const QNAStartMap&) = delete;

    unsigned getWidth() const { return width; }
    unsigned getHeight() const { return height; }
    unsigned getRows() const { return rows; }
    unsigned getCols() const { return cols; }
    // Pixels per cell; 0 when the map has fewer pixels than cells on that axis,
    // and then no pixel operation has a usable cell.
    double getCellW() const { return cellW; }
    double getCellH() const { return cellH; }

    bool isRowValid(int row) const;
    bool isColValid(int col) const;
    int fitRow(int row) const;
    int fitCol(int col) const;

    // A cell outside the grid reads as occupied.
    uint8_t getGrid(int row, int col) const;
    bool setGrid(int row, int col, uint8_t value);

    // Footprint operations: rows row+rowOff .. +hCells-1, cols col+colOff ..
    // +wCells-1. A footprint not entirely inside the grid is left alone.
    bool fillRect(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells, uint8_t value);
    bool isRectEnoughSpace(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells) const;
    bool lockRect(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells, uint8_t value);
    bool unlockRect(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells);

    // The same in pixels.
    bool fillRect(QNPos pos, QNPos off, unsigned w, unsigned h, uint8_t value);
    bool lockRect(QNPos pos, QNPos off, unsigned w, unsigned h, uint8_t value);
    bool unlockRect(QNPos pos, QNPos off, unsigned w, unsigned h);

    // Frees the last search's nodes and frees every cell; the paths stay.
    void clear();

    // 1 when the goal was reached, else 0 with the path toward the closed
    // node nearest the goal. maxCount bounds the expanded nodes (0: none).
    // Leaves the start footprint locked with 1.
    int _search(QNAStartPos start, QNAStartPos end, int rowOff, int colOff, unsigned wCells, unsigned hCells,
                unsigned maxCount);
    int search(QNPos start, QNPos end, QNPos off, unsigned w, unsigned h, unsigned maxCount);

    // The last search's result: cells from the first step to the best node,
    // straight runs reduced to their ends; and the same as pixel corners.
    const std::vector<QNAStartPos>& getPath() const { return path; }
    const std::vector<QNPos>& getPixelPath() const { return pixelPath; }
    // The last search's lists, front first.
    std::vector<const QNAStartNode*> getOpenList() const;
    std::vector<const QNAStartNode*> getCloseList() const;

    // Pixel-to-cell conversions: truncation toward zero, saturated so that any
    // double (also NaN, which gives 0) has a defined cell.
    static int32_t toCell(double v);
    static unsigned toCells(unsigned size, double cellSize);

private:
    struct Footprint {
        int64_t row0, row1, col0, col1;
    };
    Footprint footprint(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells) const;
    bool isInside(const Footprint& fp) const;
    bool isFree(const Footprint& fp) const;
    void fill(const Footprint& fp, uint8_t value);

    void freeSearch();
    QNAStartNode* addNode(QNAStartNode* parent, int32_t row, int32_t col, uint32_t g);
    void offer(QNAStartNode* from, int32_t row, int32_t col);
    void sortOpen();
    void compactOpen();
    void markDirty(size_t pos);
    size_t openPosOf(const QNAStartNode* node) const;
    size_t cellOf(const QNAStartNode* node) const;
    void buildPath(const QNAStartNode* best);

    std::vector<uint8_t> grid;
    unsigned rows;
    unsigned cols;
    unsigned width;
    unsigned height;
    double cellW;
    double cellH;
    int32_t startRow = 0;
    int32_t startCol = 0;
    int32_t endRow = 0;
    int32_t endCol = 0;

    // Nodes of the last search; a deque keeps their addresses for the parent
    // links while it grows.
    std::deque<QNAStartNode> nodes;
    // Open list is openList[openHead..]; the entries before openHead were taken.
    std::vector<QNAStartNode*> openList;
    // openList[i]->f, side by side: the sort reads keys far more than nodes.
    // Within an expansion the keys of lowered entries wait until the sort, so
    // that [openHead, sortedEnd) stays in order for openPosOf.
    std::vector<uint32_t> openKeys;
    size_t openHead = 0;
    size_t sortedEnd = 0;
    std::vector<QNAStartNode*> closeList;
    std::vector<QNAStartPos> path;
    std::vector<QNPos> pixelPath;

    // Every node of a search has its footprint inside the grid, so the
    // footprint's first cell indexes it: 0 no node, kClosed closed, else its
    // index in nodes + 1. Zero between searches. An open node's list position
    // is looked up by its key when it is lowered, which is rare, so that the
    // sort moves entries without telling the nodes.
    static constexpr uint32_t kClosed = UINT32_MAX;
    std::vector<uint32_t> cellSlot;
    int32_t searchRowOff = 0;
    int32_t searchColOff = 0;
    unsigned searchW = 0;
    unsigned searchH = 0;

    // Open list positions out of order before the next sort: ascending, at
    // most the four neighbours of one expansion.
    size_t dirty[4] = {};
    unsigned dirtyCount = 0;
};

}  // namespace qn
