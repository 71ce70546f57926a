/*
 * Keeps a byte grid in which 0 is a free cell and runs an A*-style search for a rectangle of cells
 * moving over it in four directions. Pixel calls are turned into cell calls by dividing by the
 * cell size, and the search result goes back to pixels the same way. The search takes the lowest f
 * from a sorted open list, offers its neighbours, re-sorts the few entries that changed, then
 * follows parent links back to build the path. Nodes, both lists and the slot table are shared
 * between these steps, and the node pointers handed out last until the next search or clear.
 */
#include "map/QNAStartMap.h"

#include "map/QNExchangeSort.h"
#include "runtime/QNSaturate.h"

#include <algorithm>
#include <climits>
#include <new>

namespace qn {

namespace {

// Added to g per step, while h is a squared distance, so far from the goal h dominates. Six cells
// away in a straight line, one step nearer takes f from 0 + 36 to 10 + 25 = 35; from five cells
// away it rises from 25 to 10 + 16 = 26.
constexpr uint32_t kStepCost = 10;

// Squared cell distance, computed in floating point as the heuristic always
// was; saturated so that a goal far outside the grid still has a defined value.
uint32_t squaredDistance(int32_t r, int32_t c, int32_t endRow, int32_t endCol) {
    double dc = static_cast<double>(endCol) - c;
    double dr = static_cast<double>(endRow) - r;
    double d = dc * dc + dr * dr;
    return saturate<uint32_t>(d);
}

// rows x cols cells, each a byte of the grid and four of the search's slots.
// The product is taken in 64 bits (both factors are below 2^32); where size_t
// has 32 bits a map past the address space (or past what a vector of slots
// may hold) is refused here, before a wrapped count could make a grid too
// small for its cells.
size_t cellCount(unsigned rows, unsigned cols) {
    const uint64_t cells = uint64_t(rows) * cols;
    if (cells > PTRDIFF_MAX / sizeof(uint32_t)) throw std::bad_alloc();
    return static_cast<size_t>(cells);
}

// [from, to - by) moves up by `by` places (at most the four dirty ones) and
// the range's last `by` entries go to its front.
template <class T>
void rotateRight(T* items, size_t from, size_t to, unsigned by) {
    // Four places bound `by`. The tail is saved first because the backward copy overwrites it, and
    // that copy runs from the end because source and target overlap. With from 2, to 6 and by 1,
    // entries 2..4 move to 3..5 and old entry 5 lands at 2.
    T tail[4];
    std::copy(items + to - by, items + to, tail);
    std::copy_backward(items + from, items + to - by, items + to);
    std::copy(tail, tail + by, items + from);
}

}  // namespace

// The cell size is an integer quotient: 100 pixels over 3 columns give 33, and the last pixel
// belongs to no column. No columns, or more columns than pixels, give size 0, which the pixel
// methods test before dividing.
QNAStartMap::QNAStartMap(unsigned width_, unsigned height_, unsigned rows_, unsigned cols_)
    : grid(cellCount(rows_, cols_), 0),
      rows(rows_),
      cols(cols_),
      width(width_),
      height(height_),
      cellW(cols_ ? static_cast<double>(width_ / cols_) : 0.0),
      cellH(rows_ ? static_cast<double>(height_ / rows_) : 0.0) {}

// Truncates toward zero, so -0.5 lands in cell 0, not -1; values out of range stop at the limits
// of int32_t.
int32_t QNAStartMap::toCell(double v) { return saturate<int32_t>(v); }

// Whole cells only, but at least one: size 70 with cells of 32 gives 2, size 10 gives 1. The cell
// size must not be 0, which callers check first.
unsigned QNAStartMap::toCells(unsigned size, double cellSize) {
    unsigned n = static_cast<unsigned>(size / cellSize);
    return n == 0 ? 1 : n;
}

bool QNAStartMap::isRowValid(int row) const { return row >= 0 && static_cast<unsigned>(row) < rows; }

bool QNAStartMap::isColValid(int col) const { return col >= 0 && static_cast<unsigned>(col) < cols; }

// Clamps to the nearest existing row: with 10 rows, -3 gives 0 and 12 gives 9. Presumes at least
// one row.
int QNAStartMap::fitRow(int row) const {
    if (row < 0) return 0;
    if (static_cast<unsigned>(row) >= rows) return static_cast<int>(rows) - 1;
    return row;
}

int QNAStartMap::fitCol(int col) const {
    if (col < 0) return 0;
    if (static_cast<unsigned>(col) >= cols) return static_cast<int>(cols) - 1;
    return col;
}

// Cells outside the grid read as 1, so they look occupied to the caller.
uint8_t QNAStartMap::getGrid(int row, int col) const {
    if (!isRowValid(row) || !isColValid(col)) return 1;
    return grid[static_cast<size_t>(row) * cols + col];
}

bool QNAStartMap::setGrid(int row, int col, uint8_t value) {
    if (!isRowValid(row) || !isColValid(col)) return false;
    grid[static_cast<size_t>(row) * cols + col] = value;
    return true;
}

// Both ends are inclusive: row 5, offset -1 and 3 cells give rows 4..6. The sums are made in 64
// bits so that extreme positions and offsets cannot overflow, and a size of 0 puts the end one
// before the start.
QNAStartMap::Footprint QNAStartMap::footprint(int row, int col, int rowOff, int colOff, unsigned wCells,
                                              unsigned hCells) const {
    int64_t r0 = static_cast<int64_t>(row) + rowOff;
    int64_t c0 = static_cast<int64_t>(col) + colOff;
    return Footprint{r0, r0 + hCells - 1, c0, c0 + wCells - 1};
}

// Only the four corners are tested, so an empty footprint (size 0) counts as
// inside when its corners are.
bool QNAStartMap::isInside(const Footprint& fp) const {
    auto rowOk = [this](int64_t r) { return r >= 0 && r < static_cast<int64_t>(rows); };
    auto colOk = [this](int64_t c) { return c >= 0 && c < static_cast<int64_t>(cols); };
    return rowOk(fp.row0) && rowOk(fp.row1) && colOk(fp.col0) && colOk(fp.col1);
}

// Indexes the grid without a bounds check, so isInside must have passed first. An empty footprint
// has no cell to test and counts as free.
bool QNAStartMap::isFree(const Footprint& fp) const {
    for (int64_t r = fp.row0; r <= fp.row1; ++r) {
        const uint8_t* line = &grid[static_cast<size_t>(r) * cols];
        for (int64_t c = fp.col0; c <= fp.col1; ++c)
            if (line[c] != 0) return false;
    }
    return true;
}

void QNAStartMap::fill(const Footprint& fp, uint8_t value) {
    for (int64_t r = fp.row0; r <= fp.row1; ++r)
        std::fill_n(&grid[static_cast<size_t>(r) * cols + fp.col0], fp.col1 - fp.col0 + 1, value);
}

// Overwrites whatever the cells hold, unlike lockRect; a footprint partly outside the grid changes
// nothing.
bool QNAStartMap::fillRect(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells,
                           uint8_t value) {
    Footprint fp = footprint(row, col, rowOff, colOff, wCells, hCells);
    if (!isInside(fp)) return false;
    fill(fp, value);
    return true;
}

bool QNAStartMap::isRectEnoughSpace(int row, int col, int rowOff, int colOff, unsigned wCells,
                                    unsigned hCells) const {
    Footprint fp = footprint(row, col, rowOff, colOff, wCells, hCells);
    return isInside(fp) && isFree(fp);
}

// All or nothing: every cell is tested before the first is written, so a failed lock leaves the
// grid as it was.
bool QNAStartMap::lockRect(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells,
                           uint8_t value) {
    Footprint fp = footprint(row, col, rowOff, colOff, wCells, hCells);
    if (!isInside(fp) || !isFree(fp)) return false;
    fill(fp, value);
    return true;
}

// Cells do not record who locked them, so this also frees cells of another lock that the rectangle
// covers.
bool QNAStartMap::unlockRect(int row, int col, int rowOff, int colOff, unsigned wCells, unsigned hCells) {
    return fillRect(row, col, rowOff, colOff, wCells, hCells, 0);
}

// Position and offset are truncated separately before they are added. With cells of 32, position
// 50 and offset 20 give cell 1 + 0 = 1, though their sum of 70 would give 2.
bool QNAStartMap::fillRect(QNPos pos, QNPos off, unsigned w, unsigned h, uint8_t value) {
    if (cellW == 0 || cellH == 0) return false;
    return fillRect(toCell(pos.y / cellH), toCell(pos.x / cellW), toCell(off.y / cellH), toCell(off.x / cellW),
                    toCells(w, cellW), toCells(h, cellH), value);
}

bool QNAStartMap::lockRect(QNPos pos, QNPos off, unsigned w, unsigned h, uint8_t value) {
    if (cellW == 0 || cellH == 0) return false;
    return lockRect(toCell(pos.y / cellH), toCell(pos.x / cellW), toCell(off.y / cellH), toCell(off.x / cellW),
                    toCells(w, cellW), toCells(h, cellH), value);
}

bool QNAStartMap::unlockRect(QNPos pos, QNPos off, unsigned w, unsigned h) {
    return fillRect(pos, off, w, h, 0);
}

// Empties the grid and the search lists; the last path and pixelPath stay.
void QNAStartMap::clear() {
    freeSearch();
    std::fill(grid.begin(), grid.end(), 0);
}

// Both lists point into nodes, so they are emptied together. The slot table is not reset here,
// because _search zeroes the slots it used before it returns.
void QNAStartMap::freeSearch() {
    nodes.clear();
    openList.clear();
    openKeys.clear();
    openHead = 0;
    closeList.clear();
    dirtyCount = 0;
}

// Entries before openHead were already taken and are null, so the copy starts behind them.
std::vector<const QNAStartNode*> QNAStartMap::getOpenList() const {
    return std::vector<const QNAStartNode*>(openList.begin() + openHead, openList.end());
}

std::vector<const QNAStartNode*> QNAStartMap::getCloseList() const {
    return std::vector<const QNAStartNode*>(closeList.begin(), closeList.end());
}

// Uses the footprint's first cell rather than the node's own, because with an offset the node
// itself may lie outside the grid while its footprint is inside.
size_t QNAStartMap::cellOf(const QNAStartNode* node) const {
    return static_cast<size_t>(node->row + searchRowOff) * cols + static_cast<size_t>(node->col + searchColOff);
}

// Appends to openList and openKeys in step, leaving the entry unsorted until sortOpen. The slot
// holds the node's index plus one, so the first node gets 1 and 0 still means "not seen".
QNAStartNode* QNAStartMap::addNode(QNAStartNode* parent, int32_t row, int32_t col, uint32_t g) {
    nodes.emplace_back();
    QNAStartNode* node = &nodes.back();
    node->parent = parent;
    node->g = g;
    node->h = squaredDistance(row, col, endRow, endCol);
    node->f = node->g + node->h;
    node->row = row;
    node->col = col;
    openList.push_back(node);
    openKeys.push_back(node->f);
    cellSlot[cellOf(node)] = static_cast<uint32_t>(nodes.size());
    return node;
}

// Returns 1 only when the goal is closed. Otherwise it returns 0, and the path leads to the closed
// node with the smallest h, if there is one besides the start. A start equal to the goal gives 1
// with an empty path. A maxCount of 0 means no limit.
int QNAStartMap::_search(QNAStartPos start, QNAStartPos end, int rowOff, int colOff, unsigned wCells,
                         unsigned hCells, unsigned maxCount) {
    freeSearch();
    path.clear();
    startRow = start.row;
    startCol = start.col;
    endRow = end.row;
    endCol = end.col;
    // The mover's own cells must be free during the search, since a footprint wider than one cell
    // overlaps its old place after one step.
    if (!unlockRect(start.row, start.col, rowOff, colOff, wCells, hCells)) return 0;

    // From here every node's footprint lies inside the grid, so the start
    // row and column plus the offsets cannot overflow.
    searchRowOff = rowOff;
    searchColOff = colOff;
    searchW = wCells;
    searchH = hCells;
    if (cellSlot.size() != grid.size()) cellSlot.assign(grid.size(), 0);

    addNode(nullptr, start.row, start.col, 0);
    const QNAStartNode* best = nullptr;
    int result = 0;
    unsigned count = 0;
    const int64_t lastRow = static_cast<int64_t>(rows) - 1;
    const int64_t lastCol = static_cast<int64_t>(cols) - 1;
    while (openHead < openList.size()) {
        QNAStartNode* node = openList[openHead];
        openList[openHead++] = nullptr;
        // A closed cell is not reopened, even if a cheaper way to it turns up later.
        cellSlot[cellOf(node)] = kClosed;
        closeList.push_back(node);
        // The start never becomes best; among equal h the earliest closed wins.
        if (node->parent && (!best || node->h < best->h)) best = node;
        if (node->row == endRow && node->col == endCol) {
            best = node;
            result = 1;
            break;
        }
        if (maxCount != 0 && ++count >= maxCount) break;

        // Must run before sortedEnd and the dirty positions are taken, as it shifts every index.
        // Waiting until more than half the list is spent keeps the moves rare: head 65 of 129
        // compacts, 65 of 130 does not.
        if (openHead > 64 && openHead * 2 > openList.size()) compactOpen();
        sortedEnd = openList.size();
        dirtyCount = 0;
        if (node->row > 0) offer(node, node->row - 1, node->col);
        if (node->row < lastRow) offer(node, node->row + 1, node->col);
        if (node->col > 0) offer(node, node->row, node->col - 1);
        if (node->col < lastCol) offer(node, node->row, node->col + 1);
        // Keys of improved nodes change only after all four offers, because openPosOf does a
        // binary search on them and needs the old order intact.
        for (unsigned t = 0; t < dirtyCount; ++t) openKeys[dirty[t]] = openList[dirty[t]]->f;
        for (size_t pos = sortedEnd; pos < openList.size(); ++pos) markDirty(pos);
        sortOpen();
    }
    // Marks the start with 1 again, whatever value it held before the search.
    lockRect(start.row, start.col, rowOff, colOff, wCells, hCells, 1);

    // Restores the all-zero table the next search relies on, at a cost that follows the nodes
    // made, not the grid size.
    for (const QNAStartNode& node : nodes) cellSlot[cellOf(&node)] = 0;
    buildPath(best);
    return result;
}

// Each call adds one node, improves one or does nothing, so an expansion yields at most four dirty
// entries. The space test comes first because it also makes the slot index valid.
void QNAStartMap::offer(QNAStartNode* from, int32_t row, int32_t col) {
    if (!isRectEnoughSpace(row, col, searchRowOff, searchColOff, searchW, searchH)) return;
    uint32_t slot = cellSlot[static_cast<size_t>(row + searchRowOff) * cols + static_cast<size_t>(col + searchColOff)];
    if (slot == kClosed) return;
    uint32_t g = from->g + kStepCost;
    if (slot == 0) {
        addNode(from, row, col, g);
        return;
    }
    QNAStartNode* node = &nodes[slot - 1];
    if (g < node->g) {
        // Looked up before f changes, since the search goes by the old f, which still matches the
        // stored key.
        const size_t pos = openPosOf(node);
        node->parent = from;
        node->g = g;
        node->f = g + node->h;
        markDirty(pos);
    }
}

size_t QNAStartMap::openPosOf(const QNAStartNode* node) const {
    // An open node offered again was there before this expansion (its four
    // neighbours are distinct cells), so it lies in the sorted part under its
    // key, among the few entries of equal key.
    const uint32_t* keys = openKeys.data();
    // With keys 20, 35, 35, 40 and f 35 this lands on the first 35, and the loop steps on to the
    // right node. The loop has no end test, so the node must be open.
    size_t pos = std::lower_bound(keys + openHead, keys + sortedEnd, node->f) - keys;
    while (openList[pos] != node) ++pos;
    return pos;
}

// Inserts in ascending order: 5 added to 3, 9 gives 3, 5, 9.
void QNAStartMap::markDirty(size_t pos) {
    size_t i = dirtyCount++;
    while (i > 0 && dirty[i - 1] > pos) {
        dirty[i] = dirty[i - 1];
        --i;
    }
    dirty[i] = pos;
}

void QNAStartMap::compactOpen() {
    openList.erase(openList.begin(), openList.begin() + openHead);
    openKeys.erase(openKeys.begin(), openKeys.begin() + openHead);
    openHead = 0;
}

// Every move is applied to both tables, so keys[i] keeps belonging to list[i].
void QNAStartMap::sortOpen() {
    // The tables do not move during the sort.
    QNAStartNode** const list = openList.data();
    uint32_t* const keys = openKeys.data();
    exchangeSortNearlySorted(
        openHead, openList.size(), dirty, dirtyCount, [keys](size_t pos) { return keys[pos]; },
        [list, keys](size_t a, size_t b) {
            std::swap(list[a], list[b]);
            std::swap(keys[a], keys[b]);
        },
        [list, keys](size_t from, size_t to, unsigned by) {
            rotateRight(list, from, to, by);
            rotateRight(keys, from, to, by);
        });
    dirtyCount = 0;
}

// Leaves out the start, which has no parent, and gives an empty path for a null best. Expects path
// to be empty on entry, as _search leaves it.
void QNAStartMap::buildPath(const QNAStartNode* best) {
    std::vector<QNAStartPos> steps;
    for (const QNAStartNode* node = best; node && node->parent; node = node->parent)
        steps.push_back(QNAStartPos{node->row, node->col});
    std::reverse(steps.begin(), steps.end());
    if (steps.size() <= 2) {
        path = std::move(steps);
        return;
    }
    // A straight run shrinks to its ends; the first step always stays.
    for (const QNAStartPos& cell : steps) {
        // Steps (0,1), (0,2), (0,3), (1,3) become (0,1), (0,3), (1,3): the third drops the second,
        // and the turn keeps (0,3).
        size_t n = path.size();
        if (n >= 2) {
            const QNAStartPos& a = path[n - 2];
            const QNAStartPos& b = path[n - 1];
            if ((a.row == b.row && b.row == cell.row) || (a.col == b.col && b.col == cell.col)) path.pop_back();
        }
        path.push_back(cell);
    }
}

int QNAStartMap::search(QNPos start, QNPos end, QNPos off, unsigned w, unsigned h, unsigned maxCount) {
    pixelPath.clear();
    if (cellW == 0 || cellH == 0) {
        freeSearch();
        path.clear();
        return 0;
    }
    QNAStartPos from{toCell(start.y / cellH), toCell(start.x / cellW)};
    QNAStartPos to{toCell(end.y / cellH), toCell(end.x / cellW)};
    int result = _search(from, to, toCell(off.y / cellH), toCell(off.x / cellW), toCells(w, cellW),
                         toCells(h, cellH), maxCount);
    pixelPath.reserve(path.size());
    // Each point is the cell's corner with the smallest x and y: column 3 with cells of 32 gives x
    // 96.
    for (const QNAStartPos& cell : path) pixelPath.push_back(QNPos{cell.col * cellW, cell.row * cellH});
    // Only a reached goal ends on the exact pixel asked for; a partial path keeps its last cell's
    // corner.
    if (result == 1 && !pixelPath.empty()) pixelPath.back() = end;
    return result;
}

}  // namespace qn
