#pragma once
// The game state: the player's progress (saved in "rec.qel"), the tables and
// texts of "globalconfig.qel" (filled once by iniHelper) and the little
// run-time state that outlives a scene, including the queue of reports for the
// game service ("query.qel").
//
// One instance, created by the first getInstance() and never destroyed. Every
// member is used on the game thread only.
#include <string>
#include <vector>

#include "engine/core/Callback.h"
#include "engine/core/Object.h"
#include "game/state/ConfigTable.h"

// Completion of a game-service request: the response body (success) or the
// transfer's error text (failure).
using HttpCallback = kf::Callback<const std::string&>;

class Data : public kf::Object {
public:
    // Also gives the report queue its chance to send (DoHttpQuest); when
    // nothing can be due this costs one comparison.
    static Data* getInstance()
    {
        if (!instance_) createInstance();
        if (instance_->questArmed_) instance_->DoHttpQuest();
        return instance_;
    }

    void initData();

    // Rebuilds attributeLevelsEffective from attributeLevels plus the bonuses
    // of the equipped tower's levels, each capped at the attribute's highest
    // level (attributeTable field 6). Saves nothing.
    void updateAttributeLevel();

    // Writes the persistent members to "rec.qel" (crash-safe; the last whole
    // record the game read or wrote is kept as "rec.qel.bak"). True when
    // written; false, and nothing written, while saving is off (savingOff).
    bool M2F();
    // The save record text of the current state (what M2F writes).
    std::string saveRecordText() const;

    // Sound by number: effects 1 to 41 (others are ignored), music track 0 or
    // any other number. Music already playing is never replaced.
    void playEffect(int n);
    void playMusic(int n);
    // Decodes every effect of the table now (once per process), so that
    // none is decoded in the middle of play.
    void preloadEffects();
    // The Start menu's music switch: both volumes to 1 (on) or 0 (off).
    void setSoundOn(bool on);

    // Money stays within 0 .. 2^31 - 1 whatever is added (rewards, refunds)
    // or taken.
    void addCoins(long long amount);
    void addCrystals(long long amount);
    // The highest stage a record may hold (stages have no end; this keeps
    // every stage-based sum far from overflowing).
    static constexpr int kLastStage = 100000;

    // Saving is off when the game must not write its files in this run: a
    // save record it could not read (writing would replace the player's
    // progress), or another instance of the game on the same data directory.
    // The game plays on; the reason was logged once and told to the player.
    bool savingOff() const { return !recordWritable_; }
    const std::string& savingOffReason() const { return savingOffReason_; }

    // Game service. HttpGet appends the player's identity (percent-encoded)
    // to url and sends it through httpHelper; timeout is the connect time-out
    // in seconds.
    void HttpGet(const std::string& url, const std::string& data, int timeout, HttpCallback onSuccess,
                 HttpCallback onFailure);
    template <class T, class M>
    void HttpGet(const std::string& url, const std::string& data, int timeout, T* target,
                 void (M::*onSuccess)(const std::string&), void (M::*onFailure)(const std::string&))
    {
        HttpGet(url, data, timeout, HttpCallback(target, onSuccess), HttpCallback(target, onFailure));
    }
    // Report queue: AddHttpQuery_save completes a query ("1" gets the game
    // type, version code and channel; every query gets the time), queues it
    // and writes the store. DoHttpQuest sends a batch when one is due.
    void AddHttpQuery_save(const std::string& query);
    void DoHttpQuest();
    void httplist2f();
    void setHttpQuery_save(const std::vector<std::string>& list);
    void onHttpRequestCompleted(const std::string& text);
    void onHttpRequestError(const std::string& text);
    // Seconds to wait after a failed batch before the next one (0 after an
    // "ok"): 5 s after the first failure, doubling up to 300 s, counted on
    // the wall clock (kf::WallClock), so that neither a paused battle nor
    // the background stops it.
    double retryDelay() const { return retryDelay_; }
    // The queue holds at most this many reports; past it the oldest waiting
    // ones are dropped (logged once per overflow).
    static constexpr size_t kMaxPendingQueries = 10000;
    // A report that can be stored and sent: 1 to 512 bytes, no control
    // character, no ";" (the store's separator) and no "|" (the batch's).
    static bool isWholeQuery(const std::string& query);
    // Seconds between two looks of the queue's own timer, which sends due
    // batches whatever scene or dialog runs.
    static constexpr float kQuestTimerInterval = 1.0f;

    // Platform side (forwarded to the current Platform).
    std::string getUserUUID_basic();
    std::string getUserVercode_basic();
    std::string getUserGameType_basic();
    std::string getUserGameChannel_basic();
    std::string getUserNickName();
    std::string getUserUserId();
    std::string getUserVerName();
    void sendCollection(int mode, const std::string& id, const std::string& message, const std::string& flag);
    void saveNickName(const std::string& text);
    void saveUpdateText(const std::string& text);
    // Moves the values the platform side posted (from any thread) into
    // nickName and updateText.
    void collectPlatformValues();

    // Run-time members declared first.
    std::vector<int> attributeLevelsEffective;
    bool musicOn = true;
    int battleType = 0;

    // Persistent player state (the save record).
    int stage = 1;
    int coins = 2500;
    int crystals = 10;
    std::vector<int> castleLevels;     // 5: castle level, side towers, their level, thorns, repair
    std::vector<int> attributeLevels;  // one per attributeTable row
    std::vector<int> magicLevels;      // 10: [0] the mana pool, [1..9] spells; 0 = not owned
    // 20 entries for the 10 rows of towerTable: [0..9] the tower levels
    // (0 = not bought), [10..19] their unlock flags (1 = unlocked).
    std::vector<int> towerLevels;
    std::vector<int> heroLevels;        // one per heroTable row; 0 = not owned, -1 = not available
    std::vector<int> equipped;          // tower, fire, ice and lightning spell rows (-1 = empty), hero
    std::vector<std::vector<int>> bag;  // at least 42 slots of (item id, count); empty = (-1, 0)
    int signInDays = 0;
    int lastSignInDate = 19000101;
    int battleStorySeen = 0;
    int upgradeHelpDone = 0;
    std::vector<int> helpFlags;
    int savedReserved1 = -1;
    std::string savedReservedText1;
    int savedReserved2 = 0;
    int savedReserved3 = 1;
    std::string savedReservedText2;
    std::vector<std::vector<int>> savedReservedTriples;
    std::vector<std::vector<int>> savedReservedPairs;
    long savedReservedLong = 1970;
    int cartoonSeen = 0;
    int rouletteFree = 1;
    int rouletteDate = 19000101;
    int savedReserved4 = 0;

    // Configuration tables (read-only after loading). Reading past the end of
    // any of them yields "" (0 as a number) and a log line.
    ConfigTable monsterTable;    // c0
    ConfigTable attributeTable;  // c1
    ConfigRow upgradeTexts;      // c2
    ConfigTable castleTable;     // c3
    ConfigTable magicTable;      // c4
    ConfigTable towerTable;      // c5
    ConfigTable heroTable;       // c6
    ConfigPages shopTable;       // c7
    ConfigTable signInTable;     // c8
    ConfigRow messages;          // c9
    ConfigTable unusedTable10;   // c10
    ConfigRow unusedList11;      // c11
    ConfigRow unusedList12;      // c12
    ConfigTable unusedTable13;   // c13
    ConfigRow dialogTexts;       // c14
    ConfigRow storyTexts;        // c15
    ConfigRow unusedList16;      // c16
    ConfigRow unusedList17;      // c17
    ConfigRow aboutTexts;        // c18

    // Run-time members declared last.
    // While a tutorial battle plays with a loadout of its own: the player's
    // loadout (all five entries), which the save record keeps in place of
    // `equipped`. Empty otherwise. The battle sets it when it is built and
    // clears it when it puts the player's loadout back.
    std::vector<int> playerLoadout;
    std::vector<std::string> pendingQueries;
    int queriesInFlight = 0;
    std::string nickName;
    std::string updateText = "0";

    // Tests only: replaces the singleton by a fresh, empty game state (the
    // old one lives on until its last reference goes; a request still in
    // flight for it then completes into nothing).
    static void resetForTests();

private:
    Data() = default;
    ~Data() override;
    static void createInstance();
    // Recomputes questArmed_: true while a batch could be due (none in
    // flight and at least five entries queued).
    void rearmQuest();
    // Schedules the queue's timer on the director's scheduler unless it is
    // there already. The timer's node never enters a scene, so nothing
    // pauses it; it sends for whichever game state is current.
    static void ensureQuestTimer();
    static void questTick();
    // Turns writing off for this run (the record and, with `store`, the
    // report store too); the first call logs and tells the player.
    void turnSavingOff(const std::string& reason, bool store);
    // Drops the oldest waiting reports (never those in flight) until the
    // queue is within its bound.
    void boundQueue();

    static Data* instance_;
    bool questArmed_ = false;
    double retryDelay_ = 0;        // seconds; 0 = no failure pending
    double retryAt_ = 0;           // wall-clock time before which no batch is sent
    bool overflowLogged_ = false;  // the queue's overflow was logged
    std::string lastGoodRecord_;   // text of the last whole record read or written
    bool recordWritable_ = true;   // rec.qel may be written
    bool storeWritable_ = true;    // query.qel may be written
    std::string savingOffReason_;

    friend class iniHelper;
};
