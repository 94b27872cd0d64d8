#include "engine/playlist_model.h"

#include "base/play_state.h"
#include "base/text_marks.h"
#include "engine/absolute_path.h"
#include "engine/block_renderer.h"
#include "engine/saved_state.h"
#include "engine/song_info.h"
#include "hangul/hangul_text.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>

namespace {

// Rows are listed in batches for a bounded time per call, so that the window
// goes on answering between them however fast the reader delivers.
const size_t RowBatch = 25;
const auto RowListingTime = std::chrono::milliseconds(20);

const PlaylistEntry NoEntry;

std::string durationOf(int64_t samples)
{
    return durationText(static_cast<int>(std::min<int64_t>(samples / SampleRate, INT32_MAX)));
}

std::vector<std::string> normalPaths(std::vector<std::string> paths)
{
    for (std::string& path : paths)
        path = lexicallyNormal(path);
    return paths;
}

}  // namespace

PlaylistModel::PlaylistModel(SongOutput& output, PlaylistView& view, PlaylistValues values,
                             std::unique_ptr<RowSource> rows)
    : output(output), view(view), values(values), rowSource(std::move(rows))
{}

PlaylistModel::~PlaylistModel() = default;

const PlaylistEntry& PlaylistModel::row(int index) const
{
    return index >= 0 && index < rowCount() ? entries[static_cast<size_t>(index)] : NoEntry;
}

RowSource& PlaylistModel::source()
{
    if (!rowSource)
        rowSource = std::make_unique<RowReader>();
    return *rowSource;
}

void PlaylistModel::addSong(const std::string& path)
{
    const int first = rowCount();
    take(source().read(lexicallyNormal(path)), 0);
    view.rowsAppended(first, 1);
    view.rowsListed();
}

uint64_t PlaylistModel::addPaths(std::vector<std::string> paths, std::function<void()> listed)
{
    return queue(normalPaths(std::move(paths)), PathsAre::Given, AddKind::Append, std::move(listed));
}

uint64_t PlaylistModel::open(std::vector<std::string> paths, OpenAs as, std::function<void()> listed)
{
    const bool play = as == OpenAs::Play && !paths.empty();
    const uint64_t number =
        queue(normalPaths(std::move(paths)), PathsAre::Given, AddKind::Open, std::move(listed));
    if (play)
        wait({Wants::Opened, number});
    return number;
}

uint64_t PlaylistModel::queue(std::vector<std::string> paths, PathsAre given, AddKind kind,
                              std::function<void()> listed)
{
    const uint64_t number = source().add(std::move(paths), given);
    adds[number] = Add{kind, std::move(listed), false};
    view.rowsWaiting();
    return number;
}

bool PlaylistModel::reading() const
{
    return rowSource && rowSource->busy();
}

bool PlaylistModel::listReadRows()
{
    if (!rowSource)
        return false;
    // A message box shown while a song starts runs the event loop, and with
    // it the window's listing timer: the listing under way finishes first.
    if (listing)
        return true;
    listing = true;
    const auto until = std::chrono::steady_clock::now() + RowListingTime;
    std::vector<ListedAdd> finished;
    bool appended = false;
    for (;;) {
        const std::vector<SongRow> read = rowSource->take(RowBatch, &finished);
        if (read.empty())
            break;
        const int first = rowCount();
        for (const SongRow& song : read)
            take(song, song.add);
        if (rowCount() > first) {
            view.rowsAppended(first, rowCount() - first);
            appended = true;
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    // Shown before anything is started for them.
    if (appended)
        view.rowsListed();
    for (const ListedAdd& add : finished)
        addFinished(add);
    serveRequests();
    const bool more = rowSource->busy();
    if (!more)
        dropRequests();
    listing = false;
    return more;
}

bool PlaylistModel::take(const SongRow& song, uint64_t addNumber)
{
    auto found = adds.find(addNumber);
    Add* add = found != adds.end() ? &found->second : nullptr;
    // A song opened again is the row it already is, as it is now.
    int row = add && add->kind == AddKind::Open ? rowOfPath(song.path) : -1;
    const bool appended = row < 0;
    if (appended) {
        entries.push_back(entryFor(song, add ? add->kind : AddKind::Append));
        paths.insert(song.path);
        row = rowCount() - 1;
        listChanged();
    } else {
        refresh(row, song);
    }
    if (add && !add->anyRow) {
        add->anyRow = true;
        for (Request& request : waiting)
            if (request.wants == Wants::Opened && request.add == addNumber)
                request.row = row;
    }
    return appended;
}

PlaylistEntry PlaylistModel::entryFor(const SongRow& song, AddKind kind)
{
    PlaylistEntry entry;
    entry.path = song.path;
    entry.shownPath = displayText(song.path);
    entry.fileName = displayText(fileNameOf(song.path));
    entry.title = song.title;
    entry.duration = durationOf(song.durationSamples);
    entry.singer = song.singer;
    entry.lengthSamples = song.lengthSamples;
    entry.durationSamples = song.durationSamples;
    if (!song.loaded) {
        entry.state = song.missing ? RowState::Missing : RowState::Unplayable;
        entry.problem = displayText(song.problem);
    }
    if (kind != AddKind::Restore)
        return entry;
    // The kept list comes back row for row, in order.
    const PlaylistItem* kept = keptTaken < keptItems.size() && keptItems[keptTaken].path == song.path
                                   ? &keptItems[keptTaken]
                                   : nullptr;
    ++keptTaken;
    if (entry.state == RowState::Missing)
        ++keptMissing;
    // What the kept list said of a song not read now is shown, and written
    // back as it was.
    if (!song.loaded && kept) {
        entry.title = displayText(kept->title);
        entry.keptSeconds = kept->seconds;
        entry.duration = kept->seconds >= 0 ? durationOf(kept->seconds * SampleRate) : "";
    }
    return entry;
}

void PlaylistModel::refresh(int index, const SongRow& song)
{
    PlaylistEntry& entry = entries[static_cast<size_t>(index)];
    if (!song.loaded) {
        markUnplayable(index, displayText(song.problem), song.missing);
        return;
    }
    PlaylistEntry fresh = entryFor(song, AddKind::Append);
    if (entry.playable() && fresh.title == entry.title && fresh.singer == entry.singer &&
        fresh.lengthSamples == entry.lengthSamples && fresh.durationSamples == entry.durationSamples)
        return;
    entry = std::move(fresh);
    view.rowChanged(index);
    listChanged();
}

void PlaylistModel::markUnplayable(int index, const std::string& problem, bool missing)
{
    PlaylistEntry& entry = entries[static_cast<size_t>(index)];
    const RowState state = missing ? RowState::Missing : RowState::Unplayable;
    if (entry.state == state && entry.problem == problem)
        return;
    // Its texts stay: they say which song it was, and are kept as they were.
    entry.state = state;
    entry.problem = problem;
    view.rowChanged(index);
}

int PlaylistModel::rowOfPath(const std::string& path) const
{
    if (paths.find(path) == paths.end())
        return -1;
    for (int index = 0; index < rowCount(); ++index)
        if (entries[static_cast<size_t>(index)].path == path)
            return index;
    return -1;
}

void PlaylistModel::addFinished(const ListedAdd& finished)
{
    if (finished.number == restoreAdd && keptMissing > 0) {
        const auto count = static_cast<unsigned long>(keptMissing);
        // Short enough for the window's width: the greyed rows say the rest.
        view.showStatus(translatedCount("%d song of the last playlist is missing",
                                        "%d songs of the last playlist are missing", count, keptMissing));
    } else if (finished.skippedEntries > 0) {
        const auto count = static_cast<unsigned long>(finished.skippedEntries);
        view.showStatus(translatedCount("%d playlist entry left out: missing or not a song",
                                        "%d playlist entries left out: missing or not songs", count,
                                        finished.skippedEntries));
    }
    auto found = adds.find(finished.number);
    if (found == adds.end())
        return;
    Add add = std::move(found->second);
    adds.erase(found);
    if (add.kind == AddKind::Open && !add.anyRow) {
        // Opened, and none of it is a song: nothing will come for its request.
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->wants == Wants::Opened && it->add == finished.number) {
                view.showStatus(whyNot(*it));
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (add.listed)
        add.listed();
}

void PlaylistModel::removeSelected()
{
    const std::vector<int> selected = view.selectedRows();
    int& current = values.currentItem;
    // From the bottom up, so the rows still to remove keep their numbers.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const int index = *it;
        if (index < 0 || index >= rowCount())
            continue;
        // The playing mark and Next would lose the song that sounds.
        if (index == current && output.sounding())
            continue;
        paths.erase(paths.find(entries[static_cast<size_t>(index)].path));
        entries.erase(entries.begin() + index);
        view.rowRemoved(index);
        if (index <= current)
            --current;
        if (index < keptLastPlayed)
            --keptLastPlayed;
        else if (index == keptLastPlayed)
            keptLastPlayed = -1;
        for (Request& request : waiting)
            if (request.row > index)
                --request.row;
            else if (request.row == index)
                request.row = -1;
        listChanged();
    }
}

int PlaylistModel::firstSelectedItem() const
{
    if (rowCount() == 0)
        return -1;
    return view.firstSelectedRow();
}

int PlaylistModel::playableFrom(int first, int step) const
{
    for (int index = first; index >= 0 && index < rowCount(); index += step)
        if (entries[static_cast<size_t>(index)].playable())
            return index;
    return -1;
}

int PlaylistModel::nextItem() const
{
    return playableFrom(std::max(values.currentItem, -1) + 1, 1);
}

int PlaylistModel::previousItem() const
{
    const int current = values.currentItem;
    if (current <= 0 || current > rowCount())
        return -1;
    return playableFrom(current - 1, -1);
}

void PlaylistModel::playItem(int index)
{
    if (index == -1) {
        index = firstSelectedItem();
        if (index == -1) {
            // Nothing selected yet because nothing is listed yet: the first
            // row to come, or the row played last once the kept rows are back.
            if ((rowCount() == 0 || restoring()) && reading())
                wait({Wants::Selected, 0, -1, rowCount() == 0});
            return;
        }
    }
    if (index < 0 || index >= rowCount())
        return;
    // What the user starts now goes before anything asked for earlier.
    waiting.clear();
    startRow(index);
}

void PlaylistModel::playNext()
{
    const int next = nextItem();
    if (next == -1) {
        if (reading())
            wait({Wants::NextRow});
        return;
    }
    waiting.clear();
    startRow(next);
}

void PlaylistModel::playPrevious()
{
    const int previous = previousItem();
    if (previous == -1)
        return;
    waiting.clear();
    startRow(previous);
}

void PlaylistModel::stop()
{
    waiting.clear();
    output.stopSong();
}

void PlaylistModel::mediaPlay()
{
    if (output.sounding())
        return;
    const Request request{Wants::MediaRow};
    const int index = rowFor(request);
    if (index >= 0) {
        waiting.clear();
        startRow(index);
    } else if (reading()) {
        wait(request);
    }
}

void PlaylistModel::mediaPlayPause()
{
    if (output.sounding()) {
        stop();
        return;
    }
    const size_t before = waiting.size();
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [](const Request& request) {
                                     return request.wants == Wants::MediaRow ||
                                            request.wants == Wants::Selected;
                                 }),
                  waiting.end());
    if (waiting.size() == before)
        mediaPlay();
}

void PlaylistModel::songEnded()
{
    if (values.repeatMode.load() != RepeatAll)
        return;
    const int next = nextItem();
    if (next != -1)
        startRow(next);
}

void PlaylistModel::soughtPastEnd()
{
    const int next = nextItem();
    if (next != -1)
        startRow(next);
    else
        output.stopSong();
}

void PlaylistModel::startRow(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    // Without a device nothing plays: no row may look as if it did.
    if (!output.hasDevice()) {
        view.showStatus(translatedFormat(_("No sound device: %s"), output.deviceProblem().c_str()));
        return;
    }
    const std::string path = entries[static_cast<size_t>(index)].path;
    // Its file may be back, or loads now: the user asked for this very row.
    if (!entries[static_cast<size_t>(index)].playable()) {
        refresh(index, source().read(path));
        const PlaylistEntry& entry = entries[static_cast<size_t>(index)];
        if (!entry.playable()) {
            view.showStatus(entry.fileName + ": " + entry.problem);
            return;
        }
    }
    if (output.sounding())
        output.stopSong();
    int& current = values.currentItem;
    const int from = current >= 0 && current < rowCount() ? current : -1;
    current = index;
    view.markMoved(from, index);
    const std::string problem = output.startSong(path);
    // The row played last is kept too.
    if (!stateFolder.empty() && !restoring() && !keepSaved)
        view.keepSoon();
    if (problem.empty())
        return;
    // Changed since it was listed. A message box shown while a song starts
    // runs the event loop, which may have moved the rows: find it again.
    if (index >= rowCount() || entries[static_cast<size_t>(index)].path != path)
        index = rowOfPath(path);
    if (index < 0)
        return;
    // Missing now, or changed: what the file says; else what the player said.
    SongRow again = source().read(path);
    if (again.loaded) {
        again.loaded = false;
        again.problem = problem;
    }
    refresh(index, again);
}

void PlaylistModel::wait(Request request)
{
    waiting.push_back(request);
}

int PlaylistModel::rowFor(const Request& request) const
{
    const int current = values.currentItem;
    switch (request.wants) {
    case Wants::Selected: {
        if (restoring())
            return -1;
        const int selected = firstSelectedItem();
        if (selected >= 0)
            return selected;
        return request.fromEmpty ? playableFrom(0, 1) : -1;
    }
    case Wants::MediaRow: {
        // The row played last comes back selected with the kept rows.
        if (restoring())
            return -1;
        const int selected = firstSelectedItem();
        if (selected >= 0)
            return selected;
        if (current >= 0 && current < rowCount())
            return current;
        return playableFrom(0, 1);
    }
    case Wants::NextRow:
        return nextItem();
    case Wants::Opened:
        return request.row;
    }
    return -1;
}

void PlaylistModel::serveRequests()
{
    // Starting a song may show a message box, whose event loop may bring
    // more requests: one at a time, looking afresh after each.
    for (;;) {
        auto it = std::find_if(waiting.begin(), waiting.end(),
                               [this](const Request& request) { return rowFor(request) >= 0; });
        if (it == waiting.end())
            return;
        const Request request = *it;
        const int index = rowFor(request);
        waiting.erase(it);
        const bool sounding = output.sounding();
        // The media keys' Play does nothing while a song sounds; a request
        // for the very row that sounds already has what it asked for.
        if ((request.wants == Wants::MediaRow && sounding) || (index == values.currentItem && sounding))
            continue;
        startRow(index);
        if (request.wants == Wants::Opened)
            view.selectRow(index);
    }
}

void PlaylistModel::dropRequests()
{
    if (waiting.empty())
        return;
    view.showStatus(whyNot(waiting.back()));
    waiting.clear();
}

std::string PlaylistModel::whyNot(const Request& request) const
{
    switch (request.wants) {
    case Wants::Selected:
        return rowCount() == 0 ? _("Nothing to play: the playlist is empty")
                               : _("Nothing to play: no row is selected");
    case Wants::MediaRow:
        return _("Nothing to play: the playlist is empty");
    case Wants::NextRow:
        return rowCount() == 0 ? _("Nothing to play: the playlist is empty")
                               : _("Nothing to play after the last row");
    case Wants::Opened:
        return _("Nothing to play: no song among the files opened");
    }
    return {};
}

void PlaylistModel::restore(const std::string& folder, bool fresh)
{
    stateFolder = folder;
    keepSaved = fresh;
    if (folder.empty()) {
        sayOnce(saidNotKept, _("The playlist will not be kept: no home folder"));
        return;
    }
    if (fresh)
        return;
    LoadedState loaded = loadState(folder);
    switch (loaded.outcome) {
    case StateLoad::None:
        return;
    case StateLoad::SetAside:
        view.showStatus(displayText(translatedFormat(
            _("The last playlist could not be read and was set aside: %s"), loaded.problem.c_str())));
        return;
    case StateLoad::Unreadable:
        view.showStatus(
            displayText(translatedFormat(_("The last playlist cannot be read: %s"), loaded.problem.c_str())));
        return;
    case StateLoad::Loaded:
        break;
    }
    SavedState& state = loaded.state;
    values.repeatMode = state.repeatMode;
    values.volume = std::clamp(state.volume, 0, 128);
    view.showSettings(state.repeatMode, values.volume.load());
    std::vector<std::string> kept;
    for (size_t index = 0; index < state.rows.size(); ++index) {
        PlaylistItem& item = state.rows[index];
        // Kept by an earlier version as the user typed it.
        item.path = lexicallyNormal(item.path);
        // What the list showed of it, for a row whose song is not read now.
        item.title = index < state.names.size() ? state.names[index] : "";
        kept.push_back(item.path);
    }
    const int lastPlayed = state.lastPlayed;
    const std::string lastPath = lastPlayed >= 0 && lastPlayed < static_cast<int>(kept.size())
                                     ? kept[static_cast<size_t>(lastPlayed)]
                                     : "";
    keptItems = std::move(state.rows);
    keptTaken = 0;
    keptMissing = 0;
    restoreAdd = queue(std::move(kept), PathsAre::KeptRows, AddKind::Restore,
                       [this, lastPlayed, lastPath] { restored(lastPlayed, lastPath); });
}

void PlaylistModel::restored(int lastPlayed, const std::string& lastPath)
{
    restoreAdd = 0;
    keptItems.clear();
    // Rows of the command line may have come in with the last of these, and
    // paths an earlier version kept in another spelling are written anew.
    listChanged();
    if (lastPath.empty())
        return;
    // The same song may be listed twice: the row of that path nearest to
    // where it was.
    int best = -1;
    for (int index = 0; index < rowCount(); ++index)
        if (entries[static_cast<size_t>(index)].path == lastPath &&
            (best < 0 || std::abs(index - lastPlayed) < std::abs(best - lastPlayed)))
            best = index;
    if (best >= 0)
        view.selectRow(best);
    keptLastPlayed = best;
}

void PlaylistModel::keepState()
{
    // Rows still coming back would be lost from the file; a fresh start keeps
    // the last list until this one is worth keeping.
    if (stateFolder.empty() || restoring() || keepSaved)
        return;
    SavedState state;
    // Every row, whether it plays now or not: a disk that is not mounted
    // today loses nothing.
    for (const PlaylistEntry& entry : entries)
        state.rows.push_back(
            {entry.path, entry.lengthSamples > 0 ? entry.durationSamples / SampleRate : entry.keptSeconds,
             entry.singer, entry.title});
    // A run that played nothing keeps the row played last before it.
    state.lastPlayed = values.currentItem >= 0 ? values.currentItem : keptLastPlayed;
    state.repeatMode = values.repeatMode.load();
    state.volume = values.volume.load();
    std::string error;
    if (!saveState(stateFolder, state, error))
        sayOnce(saidNotKept,
                displayText(translatedFormat(_("The playlist will not be kept: %s"), error.c_str())));
}

void PlaylistModel::listChanged()
{
    // The kept rows coming back are no change.
    if (restoring())
        return;
    keepSaved = false;
    if (!stateFolder.empty())
        view.keepSoon();
}

void PlaylistModel::sayOnce(bool& said, const std::string& text)
{
    if (said)
        return;
    said = true;
    view.showStatus(text);
}
