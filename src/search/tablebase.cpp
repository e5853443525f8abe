// Syzygy endgame tables through the Fathom prober: loading with the checks
// of every file, the win/draw/loss probe of the search and the ranking of
// the root moves.
#include "search/tablebase.h"

#include "board/bitboard.h"
#include "board/game.h"
#include "board/position.h"
#include "board/types.h"
#include "platform/console.h"
#include "platform/log_file.h"
#include "platform/mutex.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

#ifdef VARDEL_SYZYGY
#include <tbprobe.h>
#endif

namespace vardel {

namespace {

namespace fs = std::filesystem;

void removeFolder(std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    fs::remove_all(folder, error);
    folder.clear();
}

#ifdef VARDEL_SYZYGY

constexpr std::uint32_t WDL_MAGIC = 0x5d23e871; // first four bytes, little-endian
constexpr std::uint32_t DTZ_MAGIC = 0xa50c66d7;
// A complete table file is padded to 64 bytes and followed by a 16-byte
// checksum.
constexpr std::uintmax_t TABLE_SIZE_ALIGNMENT = 64;
constexpr std::uintmax_t TABLE_SIZE_REMAINDER = 16;

// Syzygy names a table by its material, stronger side first: "KQvKR",
// "KBNvK". The piece letters of a side come in the order K Q R B N P.
int tablePieceCount(const std::string& stem) {
    const std::size_t v = stem.find('v');
    if (v == std::string::npos || v == 0 || v + 1 >= stem.size() || stem[0] != 'K' ||
        stem[v + 1] != 'K')
        return 0;
    constexpr std::string_view ORDER = "KQRBNP";
    int count = 0;
    for (std::size_t side = 0; side < 2; ++side) {
        const std::size_t begin = side == 0 ? 0 : v + 1;
        const std::size_t end = side == 0 ? v : stem.size();
        std::size_t previous = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const std::size_t rank = ORDER.find(stem[i]);
            if (rank == std::string_view::npos || rank < previous) return 0;
            if (i > begin && rank == 0) return 0; // one king a side
            previous = rank;
            count += 1;
        }
    }
    return count <= TABLEBASE_MAX_PIECES ? count : 0;
}

// Why the file cannot be a usable table; null when it looks like one.
const char* tableFault(const fs::path& file, bool isWdl) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) return "cannot be read";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot be read";
    if (size == 0) return "is empty";
    if (size % TABLE_SIZE_ALIGNMENT != TABLE_SIZE_REMAINDER) return "is incomplete";
    unsigned char head[4] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return "cannot be read";
    const std::uint32_t magic =
        head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    if (magic != (isWdl ? WDL_MAGIC : DTZ_MAGIC)) return "is not a Syzygy table";
    return nullptr;
}

// The folders of a table path, empty parts dropped.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> folders;
    while (!path.empty()) {
        const std::size_t end = path.find(TABLEBASE_PATH_SEPARATOR);
        const std::string_view part = path.substr(0, end);
        if (!part.empty()) folders.emplace_back(part);
        if (end == std::string_view::npos) break;
        path.remove_prefix(end + 1);
    }
    return folders;
}

// Bitboards of the library count a1 = 0 ... h1 = 7; ours count h1 = 0 ...
// a1 = 7: the bits of every rank are mirrored.
constexpr Bitboard mirrorFiles(Bitboard b) {
    b = ((b >> 1) & 0x5555555555555555ULL) | ((b & 0x5555555555555555ULL) << 1);
    b = ((b >> 2) & 0x3333333333333333ULL) | ((b & 0x3333333333333333ULL) << 2);
    return ((b >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((b & 0x0F0F0F0F0F0F0F0FULL) << 4);
}
static_assert(mirrorFiles(1) == 0x80);        // h1 <-> a1
static_assert(mirrorFiles(0x0100) == 0x8000); // h2 <-> a2

Square mirrorSquare(unsigned sq) {
    return static_cast<Square>(sq ^ 7);
}

// The board in the library's terms.
struct TablebaseBoard {
    std::uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned enPassant; // 0: none
    bool whiteToMove;
};

TablebaseBoard tablebaseBoard(const Position& pos) {
    const auto both = [&](int code) {
        return mirrorFiles(pos.pieces[code] | pos.pieces[code + 1]);
    };
    TablebaseBoard board;
    board.white = mirrorFiles(pos.occupiedBy[WHITE]);
    board.black = mirrorFiles(pos.occupiedBy[BLACK]);
    board.kings = both(WHITE_KING);
    board.queens = both(WHITE_QUEEN);
    board.rooks = both(WHITE_ROOK);
    board.bishops = both(WHITE_BISHOP);
    board.knights = both(WHITE_KNIGHT);
    board.pawns = both(WHITE_PAWN);
    board.enPassant = pos.epSquare == NO_SQUARE ? 0 : static_cast<unsigned>(pos.epSquare ^ 7);
    board.whiteToMove = pos.sideToMove == WHITE;
    return board;
}

bool hasCastlingRights(const Position& pos) {
    return pos.castleKingside[WHITE] || pos.castleQueenside[WHITE] || pos.castleKingside[BLACK] ||
           pos.castleQueenside[BLACK];
}

// Whether a position since the last capture or pawn move occurred twice in
// the record (the board's own position included): the tables then rank
// the surest progress first.
bool repeatedSinceReset(const Position& pos, const Game& record) {
    const int written = std::min(record.count, GAME_CAPACITY);
    const int reach = std::min(pos.halfmoveClock, written);
    std::vector<HashKey> keys;
    keys.reserve(static_cast<std::size_t>(reach) + 1);
    keys.push_back(pos.hashKey);
    for (int i = written - 1; i >= written - reach && i >= 0; --i)
        keys.push_back(record.entries[i].key);
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

Mutex rootLock; // one root ranking at a time

// The lowest rank the library gives a win while the 50-move rule counts.
constexpr int WIN_RANK_WITH_RULE = 900;

// Puts a link to (or else a copy of) file into folder, in a form that can
// be removed again. Windows makes symbolic links only for those with the
// right to, and refuses to remove a read-only file, under any of its names:
// a read-only file is copied instead of linked by a second name, and the
// copy, our own, made writable.
bool linkInto(const fs::path& folder, const fs::path& file) {
    const fs::path target = folder / file.filename();
    std::error_code error;
    fs::create_symlink(fs::absolute(file, error), target, error);
    if (!error) return true;
    const fs::perms permissions = fs::status(file, error).permissions();
    if (!error && (permissions & fs::perms::owner_write) != fs::perms::none) {
        fs::create_hard_link(file, target, error);
        if (!error) return true;
    }
    if (!fs::copy_file(file, target, error) || error) return false;
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, error);
    return !error;
}

// A new, empty folder of our own below the system's temporary folder.
std::string makePrivateFolder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return {};
    std::random_device entropy;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path folder = base / ("vardel-syzygy-" + std::to_string(entropy()));
        if (fs::create_directory(folder, error) && !error) return folder.string();
    }
    return {};
}

// A FEN board of the placement, White to move: squares in the library's
// numbers (a1 = 0, b1 = 1 ... h8 = 63), each holding a piece letter or 0.
std::string placementFen(const char (&squares)[64]) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char letter = squares[rank * 8 + file];
            if (letter == 0) {
                empty += 1;
                continue;
            }
            if (empty > 0) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += letter;
        }
        if (empty > 0) fen += static_cast<char>('0' + empty);
        if (rank > 0) fen += '/';
    }
    return fen + " w - - 0 1";
}

// The library opens a table the first time a probe needs it, and the
// Debian build of the library has its lock compiled out: two search
// threads meeting an unopened table would both open it, and one set of its
// decoding data is lost or freed twice. So every WDL table is opened here,
// while no search runs, by probing one position of its material: a random
// placement from a fixed seed, set up on board, in which the move generator
// finds no capture for White to move (a capture could answer the probe
// before the table is read; Black's king in check is one too). Afterwards
// the searches' probes only read. The DTZ tables are opened by the root
// ranking, which holds its own lock.
bool openWdlTable(const std::string& stem, Position& board) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(stem.size()));
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char squares[64] = {};
        bool white = true;
        for (const char letter : stem) {
            if (letter == 'v') {
                white = false;
                continue;
            }
            int sq;
            do {
                sq = static_cast<int>(random() % 64);
            } while (squares[sq] != 0 || (letter == 'P' && (sq < 8 || sq >= 56)));
            squares[sq] = white ? letter : static_cast<char>(letter - 'A' + 'a');
        }
        board.readFen(placementFen(squares));
        board.recomputeDerived();
        MoveList captures;
        captures.generateCaptures(board);
        const bool canCapture =
            board.isAttacked(BLACK) ||
            std::any_of(captures.entries, captures.entries + captures.count,
                        [](const MoveEntry& entry) { return entry.move.captureFlag(); });
        if (canCapture) continue;
        const TablebaseBoard b = tablebaseBoard(board);
        const unsigned wdl = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops,
                                          b.knights, b.pawns, 0, 0, 0, true);
        return wdl != TB_RESULT_FAILED;
    }
    return false;
}

#endif // VARDEL_SYZYGY

} // namespace

Tablebases& tablebases() {
    static Tablebases instance;
    return instance;
}

// Windows keeps a mapped file from being removed: the library lets go of
// the tables before their folder goes.
Tablebases::~Tablebases() {
#ifdef VARDEL_SYZYGY
    if (!linkFolder_.empty()) {
        SilentStandardError quiet;
        tb_init("");
    }
#endif
    removeFolder(linkFolder_);
}

bool Tablebases::builtIn() {
#ifdef VARDEL_SYZYGY
    return true;
#else
    return false;
#endif
}

int Tablebases::cardinality() const {
    return std::min(largest(), probeLimit.load(std::memory_order_relaxed));
}

TablebaseLoad Tablebases::load(std::string_view path) {
    TablebaseLoad result;
    largest_.store(0);
#ifdef VARDEL_SYZYGY
    // The first usable file of each name, as the library would choose it
    // from the folders in order.
    std::map<std::string, fs::path> usable;
    std::map<std::string, bool> refused;
    for (const std::string& folder : splitPath(path)) {
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) {
            logText("Syzygy: no folder " + folder + "\r\n");
            continue;
        }
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error) break;
            const fs::path file = it->path();
            const std::string extension = file.extension().string();
            const bool isWdl = extension == ".rtbw";
            if (!isWdl && extension != ".rtbz") continue;
            const std::string stem = file.stem().string();
            const int pieces = tablePieceCount(stem);
            if (pieces == 0) continue;
            const std::string name = file.filename().string();
            if (usable.count(name) != 0) continue;
            if (const char* fault = tableFault(file, isWdl)) {
                logText("Syzygy: table " + file.string() + " " + fault + ", not used\r\n");
                refused[name] = true;
                continue;
            }
            usable[name] = file;
            if (isWdl) result.largest = std::max(result.largest, pieces);
        }
    }
    for (const auto& entry : refused)
        if (usable.count(entry.first) == 0) result.unusable += 1;
    result.tables = static_cast<int>(usable.size());

    // A folder that holds a refused file is replaced by a folder of links to
    // the usable files. The folder made for the last load goes once the
    // library has let go of its files (Windows keeps mapped files).
    std::string previousFolder;
    previousFolder.swap(linkFolder_);
    std::string libraryPath(path);
    if (!refused.empty() && !usable.empty()) {
        linkFolder_ = makePrivateFolder();
        bool linked = !linkFolder_.empty();
        for (const auto& entry : usable)
            linked = linked && linkInto(linkFolder_, entry.second);
        if (linked) {
            libraryPath = linkFolder_;
        } else {
            logText("Syzygy: no private folder for the usable tables, none loaded\r\n");
            removeFolder(linkFolder_);
            usable.clear();
            result = TablebaseLoad{0, 0, result.unusable};
        }
    }
    if (usable.empty()) libraryPath.clear();

    // The library writes to standard error when it frees a table, even when
    // that went well ("munmap: ..."), and xboard reads standard error as the
    // engine's talk. What it reports is in the log (the refused tables).
    SilentStandardError quiet;
    tb_init(libraryPath.c_str());
    // An empty path leaves the library's count of pieces from before.
    if (libraryPath.empty()) TB_LARGEST = 0;
    removeFolder(previousFolder);
    result.largest = std::min(result.largest, static_cast<int>(TB_LARGEST));
    initBoardTables();
    const auto record = std::make_unique<Game>();
    Position board = emptyPosition(record.get());
    for (const auto& entry : usable) {
        const fs::path& file = entry.second;
        if (file.extension() != ".rtbw") continue;
        const std::string stem = file.stem().string();
        if (tablePieceCount(stem) > result.largest) continue;
        if (openWdlTable(stem, board))
            result.opened += 1;
        else
            logText("Syzygy: table " + file.string() + " cannot be opened, not used\r\n");
    }
    if (result.largest == 0) result.tables = 0;
    largest_.store(result.largest);
#else
    (void)path;
#endif
    logText("Syzygy: " + std::to_string(result.tables) + " tables, largest " +
            std::to_string(result.largest) + " pieces\r\n");
    return result;
}

int Tablebases::probeWdl(const Position& pos) const {
#ifdef VARDEL_SYZYGY
    if (pos.halfmoveClock != 0 || hasCastlingRights(pos)) return WDL_FAILED;
    if (popCount(pos.occupied) > largest()) return WDL_FAILED;
    const TablebaseBoard b = tablebaseBoard(pos);
    const unsigned result = tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops,
                                         b.knights, b.pawns, 0, 0, b.enPassant, b.whiteToMove);
    if (result == TB_RESULT_FAILED) return WDL_FAILED;
    return static_cast<int>(result);
#else
    (void)pos;
    return WDL_FAILED;
#endif
}

int Tablebases::rankRootMoves(const Position& pos, const Game& record, Move* moves, int count,
                              int* result) {
    if (result != nullptr) *result = WDL_FAILED;
#ifdef VARDEL_SYZYGY
    if (count == 0 || hasCastlingRights(pos) || popCount(pos.occupied) > cardinality()) return 0;
    MutexGuard guard(rootLock);
    const TablebaseBoard b = tablebaseBoard(pos);
    const unsigned rule50 = static_cast<unsigned>(std::clamp(pos.halfmoveClock, 0, 255));
    const bool rule = use50MoveRule.load(std::memory_order_relaxed);
    // About 100 KB: kept off the search thread's stack.
    auto ranked = std::make_unique<TbRootMoves>();
    int ok = tb_probe_root_dtz(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights,
                               b.pawns, rule50, 0, b.enPassant, b.whiteToMove,
                               repeatedSinceReset(pos, record), rule, ranked.get());
    if (!ok) {
        ok = tb_probe_root_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights,
                               b.pawns, rule50, 0, b.enPassant, b.whiteToMove, rule, ranked.get());
    }
    if (!ok || ranked->size == 0) return 0;
    int best = ranked->moves[0].tbRank;
    for (unsigned i = 1; i < ranked->size; ++i)
        best = std::max(best, static_cast<int>(ranked->moves[i].tbRank));
    // The library's ranks: a win the rules allow from its win border up
    // (1000 for a win within the counter, 900 for one on its last move; any
    // positive rank while the counter does not count), a loss likewise
    // below the negated border, and between them the draws.
    if (result != nullptr) {
        const int border = rule ? WIN_RANK_WITH_RULE : 1;
        *result = best >= border ? WDL_WIN : best <= -border ? WDL_LOSS : WDL_DRAW;
    }

    // Promotions: the library's piece numbers by the resulting piece type.
    constexpr int PROMOTED_TYPE[] = {-1, QUEEN, ROOK, BISHOP, KNIGHT};
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const Move move = moves[i];
        for (unsigned j = 0; j < ranked->size; ++j) {
            const TbRootMove& root = ranked->moves[j];
            if (root.tbRank != best) continue;
            const TbMove m = root.move;
            if (mirrorSquare(TB_MOVE_FROM(m)) != move.from() ||
                mirrorSquare(TB_MOVE_TO(m)) != move.to())
                continue;
            const unsigned promotes = TB_MOVE_PROMOTES(m);
            if (move.isPromotion() != (promotes != 0)) continue;
            if (promotes != 0 && PROMOTED_TYPE[promotes] != pieceType(move.resultingPiece()))
                continue;
            moves[kept++] = move;
            break;
        }
    }
    return kept;
#else
    (void)pos;
    (void)record;
    (void)moves;
    (void)count;
    return 0;
#endif
}

int Tablebases::rootResult(const Position& pos, const Game& record) {
    if (largest() == 0 || popCount(pos.occupied) > cardinality()) return WDL_FAILED;
    Position board = pos; // the generator tries the moves on the board
    MoveList legal;
    legal.generateLegal(board);
    Move moves[MOVE_LIST_CAPACITY];
    for (int i = 0; i < legal.count; ++i)
        moves[i] = legal.entries[i].move;
    int result = WDL_FAILED;
    rankRootMoves(pos, record, moves, legal.count, &result);
    return result;
}

} // namespace vardel
