/*
 * Maps a scenario keyword, in any letter case, to the table row that gives its opcode, its rule
 * and, for kLayout rows, its argument layout. FoldAscii brings both the table's names and the
 * looked-up token to the same lower-case form, and Index builds a hash map from those forms to row
 * numbers on first use. MOSceFindKeyword then does one lookup and returns a pointer into the
 * constant table. Names and tokens must go through the same folding, or matches would be lost.
 */
#include "scenario/MOSceKeyword.h"

#include <string>
#include <unordered_map>

#include "platform/SjisText.h"
#include "scenario/MOSceOpcode.h"

namespace {

using R = MOSceKeywordRule;

// A row lists the spellings of one keyword, then its opcode, rule and layout. An opcode does not
// identify a keyword: Goto, else, break and continue share kOpGoto, and FlowOn shares kOpFlagSet
// with FlagSet, so tell those apart by the rule. Rows with 0 for the opcode (CompileLevel, if,
// endif, endselect) each have a rule of their own. Spelling places left unused are null, which
// Index skips.
constexpr MOSceKeyword kTable[] = {
    // Animations, program flow, labels, saving.
    {{"AnimeStart"}, kOpAnimeStart, R::kLayout, "tddddd"},
    {{"AnimeStartBack"}, kOpAnimeStartBack, R::kLayout, "tddddd"},
    {{"AnimeStop"}, kOpAnimeStop, R::kLayout, "d"},
    {{"Program"}, kOpProgram, R::kLayout, "dd"},
    {{"AnimeStage"}, kOpAnimeStage, R::kLayout, ""},
    {{"AnimeStageEnd"}, kOpAnimeStageEnd, R::kLayout, ""},
    {{"Sleep", "Wait"}, kOpWait, R::kLayout, "d"},
    {{"CompileLevel"}, 0, R::kCompileLevel, ""},
    {{"WordInit"}, kOpWordInit, R::kLayout, "t"},
    {{"SW", "ShowWindow"}, kOpShowWindow, R::kLayout, "b"},
    {{"CardSelectLoad", "CSL"}, kOpCardSelectLoad, R::kLayout, ""},
    {{"$", "Label"}, kOpLabel, R::kLabel, ""},
    {{"g", "Goto"}, kOpGoto, R::kLayout, "l"},
    {{"gs", "Gosub"}, kOpGosub, R::kLayout, "l"},
    {{"Return"}, kOpReturn, R::kLayout, ""},
    {{"SkipStop"}, kOpSkipStop, R::kLayout, ""},
    {{"AutoStop"}, kOpAutoStop, R::kLayout, ""},
    {{"SS", "SaveStatus"}, kOpSaveStatus, R::kLayout, "t"},
    {{"AS", "AutoSave"}, kOpAutoSave, R::kLayout, ""},
    {{"FlowOn"}, kOpFlagSet, R::kFlowOn, ""},
    {{"if"}, 0, R::kIf, ""},
    {{"else"}, kOpGoto, R::kElse, ""},
    {{"endif"}, 0, R::kEndif, ""},
    // Flags.
    {{"FlagRand"}, kOpFlagRand, R::kLayout, "fdd"},
    {{"F2FRand"}, kOpF2FRand, R::kLayout, "fdo"},
    {{"FlagAdd"}, kOpFlagAdd, R::kLayout, "fo"},
    {{"FlagMul"}, kOpFlagMul, R::kLayout, "fo"},
    {{"FlagDiv"}, kOpFlagDiv, R::kLayout, "fo"},
    {{"FlagExc"}, kOpFlagExc, R::kLayout, "fo"},
    {{"FlagSub"}, kOpFlagSub, R::kLayout, "fo"},
    {{"FlagSet"}, kOpFlagSet, R::kLayout, "fo"},
    {{"FlagGetMovie"}, kOpFlagGetMovie, R::kLayout, "f"},
    {{"FlagCg"}, kOpFlagCg, R::kLayout, "t"},
    {{"FlagAnime"}, kOpFlagAnime, R::kLayout, "t"},
    {{"FlagCheck"}, kOpFlagCheckEq, R::kFlagCheck, ""},
    {{"FlagCheckG", "FlagCheckGosub"}, kOpFlagCheckGEq, R::kFlagCheckG, ""},
    // Movies, waits, pictures.
    {{"MV", "MoviePlay"}, kOpMoviePlay, R::kLayout, "dt"},
    {{"MVL", "MoviePlayLoop"}, kOpMoviePlayLoop, R::kLayout, "dt"},
    {{"MovieStop"}, kOpMovieStop, R::kLayout, ""},
    {{"KeyWait"}, kOpKeyWait, R::kLayout, ""},
    {{"KeyWaitMovie"}, kOpKeyWaitMovie, R::kLayout, ""},
    {{"CF", "CgFull"}, kOpCgFull, R::kLayout, "p"},
    {{"CFB", "CgFullBokashi"}, kOpCgFullBokashi, R::kLayout, "poooooooo"},
    {{"CFM", "CgFullMove"}, kOpCgFullMove, R::kLayout, "boobo"},
    {{"CFR", "CgFullRep"}, kOpCgFullRep, R::kLayout, "p"},
    {{"CMA", "CgMidAuto"}, kOpCgMidAuto, R::kLayout, "bp"},
    {{"CMB", "CgMidBokashi"}, kOpCgMidBokashi, R::kLayout, "bpoooooooo"},
    {{"CMR", "CgMidReplace"}, kOpCgMidReplace, R::kLayout, "bp"},
    {{"CMC", "CgMidClear"}, kOpCgMidClear, R::kLayout, "b"},
    {{"CMS", "CgMidShow"}, kOpCgMidShow, R::kLayout, ""},
    {{"CMM", "CgMidMove"}, kOpCgMidMove, R::kLayout, "boobo"},
    {{"CMMBR", "CgMidMoveBR"}, kOpCgMidMoveBR, R::kLayout, "boobd"},
    {{"Zoom"}, kOpZoom, R::kLayout, "dd"},
    {{"ZoomIn"}, kOpZoomIn, R::kLayout, "dddd"},
    {{"MoveA", "MoveAll"}, kOpMoveAll, R::kLayout, "dddd"},
    {{"MoveAE", "MoveAllEnd"}, kOpMoveAllEnd, R::kLayout, "dddd"},
    {{"SizeMid"}, kOpSizeMid, R::kLayout, "ddddd"},
    {{"CI", "CutIn"}, kOpCutIn, R::kLayout, "bwwooooobp"},
    {{"CO", "CutOut"}, kOpCutOut, R::kLayout, "booob"},
    // Queries.
    {{"timeGetTime", "TimeGet"}, kOpTimeGet, R::kLayout, "f"},
    {{"GetSEPPlayNow", "GSEPN"}, kOpGetSePlayNow, R::kLayout, "f"},
    {{"SkipGet"}, kOpSkipGet, R::kLayout, "f"},
    {{"CtrlGet"}, kOpCtrlGet, R::kLayout, "f"},
    {{"MemoryGet"}, kOpMemoryGet, R::kLayout, "f"},
    // Effects.
    {{"EFNW", "EffectNowait"}, kOpEffectNowait, R::kEffect, ""},
    {{"EFSHAKESTOP", "EffectShakeStop"}, kOpEffectShakeStop, R::kLayout, ""},
    {{"EFB", "EffectBokashi"}, kOpEffectBokashi, R::kLayout, "ddd"},
    {{"EF", "Effect"}, kOpEffect, R::kEffect, ""},
    {{"EFENV"}, kOpEnv, R::kLayout, "d"},
    {{"EFENVSTOP"}, kOpEnvStop, R::kLayout, ""},
    {{"EFENVSTOPNOREMOVE", "EFENVSTOPNR"}, kOpEnvStopNoRemove, R::kLayout, ""},
    {{"CFill", "ColorFill"}, kOpColorFill, R::kLayout, "bbb"},
    {{"Dark"}, kOpDark, R::kLayout, "bbb"},
    {{"Light"}, kOpLight, R::kLayout, "bbb"},
    // Sound.
    {{"MP", "MusicPlay"}, kOpMusicPlay, R::kLayout, "b"},
    {{"MS", "MusicStop"}, kOpMusicStop, R::kLayout, ""},
    {{"MSF", "MusicStopFade"}, kOpMusicStopFade, R::kLayout, "w"},
    {{"SEP", "SoundEffectPlay", "WavePlayDirect", "WPD"}, kOpSoundEffectPlay, R::kLayout, "s"},
    {{"SEPS", "SoundEffectPlayStop", "SepStop", "WS"}, kOpSoundEffectStop, R::kLayout, ""},
    {{"SEPLS", "SoundEffectPlayLoopStop"}, kOpSoundEffectStop, R::kLayout, ""},
    {{"SEPLAD", "SoundEffectPlayLoopABCD"}, kOpLoopPlay, R::kLayout, "ws"},
    {{"SEPLSAD", "SoundEffectPlayLoopStopABCD"}, kOpLoopStop, R::kLayout, "w"},
    {{"SEPLSADALL", "SoundEffectPlayLoopStopABCDALL"}, kOpLoopStopAll, R::kLayout, ""},
    // Unlocks, choices, text.
    {{"VS", "VideoStart"}, kOpVideoStart, R::kLayout, "b"},
    {{"VE", "VideoEnd"}, kOpVideoEnd, R::kLayout, ""},
    {{"SP", "SelectPrint"}, kOpSelect, R::kSelectPrint, ""},
    {{"SD", "SelectDefault"}, kOpCase, R::kLayout, "b"},
    {{"SelectSwitch"}, kOpSelectSwitch, R::kLayout, "bb"},
    {{"Select"}, kOpSelect, R::kSelect, ""},
    {{"case"}, kOpCase, R::kCase, ""},
    {{"break"}, kOpGoto, R::kBreak, ""},
    {{"continue"}, kOpGoto, R::kContinue, ""},
    {{"endselect"}, 0, R::kEndSelect, ""},
    {{"ClearText", "ClearT"}, kOpClearText, R::kLayout, "t"},
    {{"{", "TextSet"}, kOpTextSet, R::kLayout, ""},
    {{"}", "TextEnd"}, kOpTextEnd, R::kLayout, ""},
    {{"TextStartTime", "TST"}, kOpTextStartTime, R::kLayout, "d"},
};

// Counted from the array, so a new row is picked up by the index and the count function without
// another change.
constexpr int kCount = static_cast<int>(sizeof(kTable) / sizeof(kTable[0]));

// Keywords are ASCII: fold letters to lower case; a token with a byte of 0x80
// or more is no keyword.
bool FoldAscii(const char* token, std::string* out) {
  // Index reuses one string for all names; without the clear they would run together.
  out->clear();
  for (const char* p = token; *p; ++p) {
    // Plain char may be signed, where byte 0x83 would be -125 and pass the test below.
    const unsigned char c = static_cast<unsigned char>(*p);
    // In Shift-JIS the second byte of a character can equal an ASCII letter (0x83 0x41), so
    // stopping at the first high byte keeps such bytes from being folded.
    if (c >= 0x80) return false;
    out->push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    // Tested after the append: 40 characters pass and the 41st fails, so out holds a partial key
    // on false. A table name longer than that would be left out of the index without notice; the
    // longest now has 30.
    if (out->size() > 40) return false;
  }
  return true;
}

const std::unordered_map<std::string, int>& Index() {
  // A function-local static is built once, on the first call, and that set-up is thread-safe in
  // C++; afterwards the map is only read.
  static const std::unordered_map<std::string, int> index = [] {
    std::unordered_map<std::string, int> m;
    std::string key;
    for (int i = 0; i < kCount; ++i)
      for (const char* name : kTable[i].names)
        if (name && FoldAscii(name, &key)) m.emplace(key, i);  // the first entry wins
    return m;
  }();
  return index;
}

}  // namespace

// Valid rows are 0 to MOSceKeywordCount() - 1; the table has static storage, so the pointer stays
// good until the program ends.
const MOSceKeyword* MOSceKeywordTable() { return kTable; }
int MOSceKeywordCount() { return kCount; }

// Matches the whole token, so "$" is found but "$start" is not. "GOTO" folds to "goto" and gives
// the same row pointer as "g". Null means a null, empty, non-ASCII, over-long or unknown token.
const MOSceKeyword* MOSceFindKeyword(const char* token) {
  if (!token || !*token) return nullptr;
  std::string key;
  if (!FoldAscii(token, &key)) return nullptr;
  const auto& index = Index();
  const auto it = index.find(key);
  return it == index.end() ? nullptr : &kTable[it->second];
}
