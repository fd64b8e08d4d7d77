// The text renderer: glyph layers where the message window, backlog and
// choices expect them (speaker line, indents, hanging and wrapping, stops,
// clipping), shadows, colours, fade-in timing, ruby, line counting, the
// drawing's texture, and the slots.
#include <gtest/gtest.h>

#include <cmath>

#include "TextTestSupport.h"
#include "graphics/MOSysAnime.h"
#include "platform/SjisText.h"

namespace {

using namespace texttest;

// Shift-JIS bytes, as with the other character constants, so the strings reach the parser in the
// encoding it reads.
const std::string kJi2 = "\x82\xB6";  // じ

// Left bearing of a character at a font size, as the rasteriser stores it.
float OriginX(const std::string& ch, int height = 32, int width = 16) {
  // There is room for one glyph, so ch has to be a single character. The size must match the
  // drawing under test, since the bearing depends on it: 32 by 16 for text, 12 by 6 for ruby.
  std::vector<MOGlyphInfo> infos(1);
  g_textureControl.MeasureText(nullptr, ch.c_str(), nullptr, infos.data(), width, height, nullptr);
  return float(infos[0].originX);
}

// Packs the layer's colour, stored as red, green, blue, alpha, into the 0xAARRGGBB form that the
// colour codes use: 0xFF, 0, 0, 0x80 gives 0x80FF0000. This is the colour given to the layer; what
// is shown after a fade is in its vertices.
uint32_t ColorOf(const MOLayer& l) {
  return uint32_t(l.color[3]) << 24 | uint32_t(l.color[0]) << 16 | uint32_t(l.color[1]) << 8 | uint32_t(l.color[2]);
}

class Renderer : public TextTest {};

// Draws the same two-character message once below a speaker name and once without one, and checks
// the complete placement of a glyph and its shadow. The later tests rely on this and look mostly
// at the glyph layers.
TEST_F(Renderer, SpeakerLineThenTextAndTheLineWithoutSpeaker) {
  struct Case {
    const char* label;
    std::string text;
    float x;
    float textTop;  // top of the glyphs of the message text
  };
  // With a speaker: 32 + 16 + 8 lower; without: 32 + 16.
  const std::vector<Case> cases = {
      {"speaker", kWideSpace + kKan + kJi + "@m" + kKa + kN, 80, 558 + 56},
      {"no speaker", kWideSpace + "@n" + kKa + kN, 108, 558 + 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MOTextStyle style = MessageStyle(0, c.x);
    Drawing d = Draw(c.text, style);
    EXPECT_EQ(d.result, 0);
    const std::vector<const MOLayer*> layers = GroupLayers(0);
    // Control codes are not glyphs: the speaker case has five (wide space, two of the name, two of
    // the message) and so ten layers, a shadow and a glyph for each.
    const int glyphs = MOTextureControl::CountGlyphs(d.parsed.glyphs.data());
    ASSERT_EQ(int(layers.size()), 2 * glyphs);
    // The wide space on the origin line, at x and 32 above y.
    const MOLayer& space = Live(3501);
    EXPECT_EQ(space.x, c.x);
    EXPECT_EQ(space.y, 558);
    EXPECT_EQ(space.width, 32u);
    EXPECT_EQ(space.height, 32u);
    // The first glyph of the message text starts its line at x.
    const int first = glyphs - 2;
    // Both messages end in two characters, so their first glyph is the last but one: index 3 with
    // a speaker (layers 3506 and 3507), index 1 without (3502 and 3503).
    const MOLayer& shadow = Live(3500 + 2 * first);
    const MOLayer& glyph = Live(3501 + 2 * first);
    EXPECT_EQ(glyph.x, c.x + OriginX(kKa));
    EXPECT_EQ(glyph.y, c.textTop);
    EXPECT_EQ(shadow.x, glyph.x + 1);
    EXPECT_EQ(shadow.y, glyph.y + 1);
    EXPECT_EQ(ColorOf(glyph), 0xFFFFFFFFu);
    EXPECT_EQ(ColorOf(shadow), 0xFF000000u);
    EXPECT_EQ(glyph.group, 0);
    EXPECT_TRUE(glyph.visible);
    EXPECT_EQ(glyph.flags, 0u);
    // The source rectangle is the glyph's place in the drawing's texture, as the layout wrote it
    // to the infos. The shadow reads the same texture and differs by its black colour and the
    // shift of one pixel.
    EXPECT_EQ(glyph.sourceX, uint32_t(d.infos[first].x));
    EXPECT_EQ(glyph.sourceY, uint32_t(d.infos[first].y));
    EXPECT_EQ(glyph.sourceWidth, uint32_t(d.infos[first].width));
    EXPECT_EQ(glyph.width, uint32_t(d.infos[first].width));
    EXPECT_EQ(glyph.texture, shadow.texture);
    // The style reports the layer of the last glyph, not the next free id: five glyphs give 3509.
    EXPECT_EQ(style.lastLayer, 3501 + 2 * (glyphs - 1));
    // Without the release the next case would find these ids in use, and its glyphs would move up
    // to other layers.
    g_fontControl.ReleaseTextSlot(0);
  }
}

// Fixes the numbering that the other tests use to find a glyph. With shadows, glyph n is layer
// 3501 + 2n and its shadow the id below; without, glyph n is 3500 + n, so five glyphs end at 3504.
TEST_F(Renderer, GlyphLayerIdsWithAndWithoutShadow) {
  MOTextStyle shadowed = MessageStyle(0, 80, 1);
  Draw(Repeat(kKan, 5), shadowed);
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(ColorOf(Live(3500 + 2 * n)), 0xFF000000u) << n;
    EXPECT_EQ(ColorOf(Live(3501 + 2 * n)), 0xFFFFFFFFu) << n;
    EXPECT_EQ(Live(3501 + 2 * n).x, 80 + 32 * n + OriginX(kKan));
  }
  g_fontControl.ReleaseTextSlot(0);
  MOTextStyle plain = MessageStyle(0, 80, 0);
  DrawArgs a;
  // The slot is also the group of the layers, so GroupLayers(70) finds just this drawing.
  a.slot = 70;
  Draw(Repeat(kKan, 5), plain, a);
  ASSERT_EQ(GroupLayers(70).size(), 5u);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(Live(3500 + n).x, 80 + 32 * n + OriginX(kKan)) << n;
  EXPECT_EQ(plain.lastLayer, 3504);
}

// A line holds twenty-five glyphs of 32 pixels. After a speaker line, a following line starts one
// quote width further right, whether it comes from a wrap or from a new-line code; without a
// speaker it starts at x.
TEST_F(Renderer, WrappedLinesStartAtTheQuoteWidthAfterTheSpeakerLine) {
  struct Case {
    const char* label;
    std::string text;
    float lineStart;
  };
  const std::string name = kWideSpace + kKan + kJi;
  const std::vector<Case> cases = {
      {"wrap after the speaker", name + "@m" + Repeat(kJi, 26), 32},
      {"new line after the speaker", name + "@m" + Repeat(kJi, 25) + "@n" + kJi, 32},
      {"wrap without speaker", name + "@n" + Repeat(kJi, 26), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MOTextStyle style = MessageStyle();
    Drawing d = Draw(c.text, style);
    // Each text has 29 glyphs, three before the message and 26 in it, so last is 28: layer 3557 is
    // the one on the new line and 3555 the one that ended the full line.
    const int last = MOTextureControl::CountGlyphs(d.parsed.glyphs.data()) - 1;
    const MOLayer& before = Live(3501 + 2 * (last - 1));
    const MOLayer& wrapped = Live(3501 + 2 * last);
    EXPECT_EQ(before.x, 80 + 24 * 32 + OriginX(kJi));
    EXPECT_EQ(wrapped.x, 80 + c.lineStart + OriginX(kJi));
    EXPECT_EQ(wrapped.y, before.y + 48);
    g_fontControl.ReleaseTextSlot(0);
  }
  // The indent of 32 expected above is this width; if it changed, the lineStart values would have
  // to change with it.
  EXPECT_EQ(g_textureControl.GetQuoteWidth(), 32);
}

// A character that may not start a line is allowed to stand once beyond the wrap width. The
// character after it wraps even if it is of the same kind, as the two periods show.
TEST_F(Renderer, ANoLineStartCharacterHangsOnceThenTheTextWraps) {
  struct Case {
    const char* label;
    std::string last2;  // after five glyphs that fill a 160-pixel line
    bool firstHangs, secondHangs;
  };
  const std::vector<Case> cases = {
      {"period then period", kPeriod + kPeriod, true, false},
      {"closing quote then kanji", kCloseQuote + kKan, true, false},
      {"small tsu", kSmallTsu + kKan, true, false},
      {"long vowel mark does not hang", kLongVowel + kKan, false, false},
      {"kanji wraps", kKan + kPeriod, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MOTextStyle style = MessageStyle(0, 80, 0);
    DrawArgs a;
    a.wrapWidth = 160;
    Drawing d = Draw(Repeat(kKan, 5) + c.last2, style, a);
    // Drawn without shadows, so glyph n is layer 3500 + n: the fifth fills the line, and the sixth
    // and seventh are the two characters of last2.
    const MOLayer& fifth = Live(3504);
    const MOLayer& sixth = Live(3505);
    const MOLayer& seventh = Live(3506);
    EXPECT_EQ(sixth.y, c.firstHangs ? fifth.y : fifth.y + 48);
    if (c.firstHangs) {
      // The hanging glyph stands straight after the five full cells, 5 x 32 = 160 pixels from the
      // line's start.
      EXPECT_EQ(sixth.x, 80 + 160 + float(d.infos[5].originX));
    }
    // The second character always starts the next line here.
    EXPECT_EQ(seventh.y, fifth.y + 48);
    // If the sixth glyph hung, the seventh is the first of the new line, at 80. If the sixth
    // wrapped, it took the first cell and the seventh stands at 80 + 32 = 112.
    EXPECT_EQ(seventh.x, (c.firstHangs ? 80 : 80 + 32) + float(d.infos[6].originX));
    g_fontControl.ReleaseTextSlot(0);
  }
}

// Three glyphs of 32 fill the width of 96 and the fourth would overflow, so six layers remain,
// 3500 to 3505. The two rubies behind the stop are not drawn, yet the ruby index must move past
// both, or it would no longer agree with the parsed entries.
TEST_F(Renderer, StopAtOverflowShowsOnlyWhatFitsAndUsesUpTheRuby) {
  MOTextStyle style = MessageStyle();
  DrawArgs a;
  a.wrapWidth = 96;
  a.stopAtOverflow = 1;
  a.cursor = 1;
  Draw(Repeat(kKan, 4) + "@[" + kJi + ":" + kJi2 + "]" + kJi + "@[" + kA + ":" + kKa + "]" + kA, style, a);
  EXPECT_EQ(GroupLayers(0).size(), 6u);
  EXPECT_EQ(style.lastLayer, 3505);
  EXPECT_EQ(g_fontControl.GetRubyDrawIndex(), 2);
  EXPECT_TRUE(GroupLayers(1).empty());
  EXPECT_TRUE(host.requests.empty());  // the cursor comes only with the whole text
}

TEST_F(Renderer, StopLineDrawsTheLinesBeforeIt) {
  MOTextStyle style = MessageStyle(0, 80, 0);
  DrawArgs a;
  a.stopLine = 2;
  a.wrapWidth = 64;
  // Lines: 漢字 / あ (new line) / か ん (wrap) ...
  Draw(kKan + kJi + "@n" + kA + kKa + kN + "@[" + kKan + ":" + kKa + "]" + kKan + "@cFF09FFFF@[" + kJi + ":" +
           kKa + "]" + kJi,
       style, a);
  // The rest of the text is still walked for its rubies. That walk has to step over the operands
  // of other codes, because an operand may have the value of a code.
  const std::vector<const MOLayer*> layers = GroupLayers(0);
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers[2]->y, 558 + 48);
  EXPECT_EQ(layers[3]->y, 558 + 48);
  // Both rubies after the stop are used up, not the colour's operand 0xFF09.
  EXPECT_EQ(g_fontControl.GetRubyDrawIndex(), 2);
}

// A ruby is drawn ahead of its base, so the renderer must find out first whether the base will
// still be drawn. Otherwise a ruby would be left standing over nothing.
TEST_F(Renderer, ARubyWhoseBaseEndsTheDrawingIsNotDrawn) {
  struct Case {
    const char* label;
    std::string text;
    DrawArgs args;
    size_t drawn;  // glyphs before the stop
  };
  DrawArgs overflow;
  overflow.wrapWidth = 96;
  overflow.stopAtOverflow = 1;
  DrawArgs stopLine;
  stopLine.stopLine = 1;
  const std::string ruby = "@[" + kJi + ":" + kJi2 + "]" + kJi;
  const std::vector<Case> cases = {
      {"the base would overflow", Repeat(kKan, 3) + ruby, overflow, 3},
      {"the base starts the stop line", kKan + "@n" + ruby, stopLine, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MOTextStyle style = MessageStyle(0, 80, 0);
    Draw(c.text, style, c.args);
    EXPECT_EQ(GroupLayers(0).size(), c.drawn);
    EXPECT_TRUE(GroupLayers(1).empty());
    // The entry counts as used although it was not drawn.
    EXPECT_EQ(g_fontControl.GetRubyDrawIndex(), 1);
    // Releasing slot 0 also forgets the stored ruby entries, so the next case counts from 0 again.
    g_fontControl.ReleaseTextSlot(0);
    g_fontControl.ReleaseTextSlot(1);
  }
}

// With nothing between the bracket and the colon there is no base glyph that could overflow or
// meet the stop line, so the ruby must not end the drawing.
TEST_F(Renderer, ARubyWithoutABaseEndsNothing) {
  // The glyph after the ruby starts the next line, where nothing stops it.
  struct Case {
    const char* label;
    std::string text;
    DrawArgs args;
    size_t drawn;
  };
  DrawArgs overflow;
  overflow.wrapWidth = 96;
  overflow.stopAtOverflow = 1;
  overflow.cursor = 1;
  DrawArgs stopLine;
  stopLine.stopLine = 1;
  stopLine.cursor = 1;
  const std::string ruby = "@[:" + kKa + "]@n" + kJi;
  const std::vector<Case> cases = {
      {"at the wrap width", Repeat(kKan, 3) + ruby, overflow, 4},
      {"on the stop line", kKan + "@n" + ruby, stopLine, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The requests gather in the host across drawings; they are emptied so that the count below
    // belongs to this case alone.
    host.requests.clear();
    MOTextStyle style = MessageStyle(0, 80, 0);
    Draw(c.text, style, c.args);
    EXPECT_EQ(GroupLayers(0).size(), c.drawn);
    // The ruby has its shadow even though this style draws the text without one.
    EXPECT_EQ(GroupLayers(1).size(), 2u);  // the ruby glyph and its shadow
    EXPECT_EQ(g_fontControl.GetRubyDrawIndex(), 1);
    EXPECT_EQ(host.requests.size(), 1u);  // the whole text was drawn
    g_fontControl.ReleaseTextSlot(0);
    g_fontControl.ReleaseTextSlot(1);
  }
}

TEST_F(Renderer, ClipTopLeavesOutGlyphsAboveItButKeepsThePen) {
  MOTextStyle style = MessageStyle(0, 80, 0);
  DrawArgs a;
  // The operand of @h is hexadecimal: @h40 is a height of 64 and @h20 is 32. Glyphs stand on the
  // line at 590, so the tops are 590 - 32 = 558, below the clip, and 590 - 64 = 526, above it.
  a.clipTop = 555;
  // 漢 (top 558) is drawn; 字 at char height 64 (top 526) is not, but takes
  // its advance; あ back at 32 is drawn after it, and the ruby's base.
  Draw(kKan + "@h40" + kJi + "@h20" + kA + "@[" + kKan + ":" + kKa + "]@n" + kKan, style, a);
  std::vector<const MOLayer*> layers = GroupLayers(0);
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(layers[0]->y, 558);
  // 64 is two advances of 32, one for the drawn glyph and one for the clipped glyph, whose advance
  // stays 32 at the greater height.
  EXPECT_EQ(layers[1]->x, 80 + 64 + OriginX(kA));
  EXPECT_EQ(layers[1]->height, 32u);
  EXPECT_EQ(layers[3]->y, 558 + 48);
  EXPECT_EQ(GroupLayers(1).size(), 2u);  // the ruby is on a drawn line

  g_fontControl.ReleaseTextSlot(0);
  g_fontControl.ReleaseTextSlot(1);
  // Now the whole first line, top 558, is clipped and only the second, top 606, is drawn. The ruby
  // goes with its line, but its index still moves on.
  a.clipTop = 600;
  Draw("@[" + kKan + ":" + kKa + "]" + kKan + "@n" + kJi, style, a);
  layers = GroupLayers(0);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0]->y, 606);
  EXPECT_TRUE(GroupLayers(1).empty());
  EXPECT_EQ(g_fontControl.GetRubyDrawIndex(), 1);
}

// @c sets the glyph colour, @s the shadow colour, and each holds until changed; @r brings both
// back to the style's. So the fourth glyph has its own shadow colour but keeps the
// half-transparent red of the third.
TEST_F(Renderer, ColourCodesInDrawModes0And2) {
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    MOTextStyle style = MessageStyle(mode);
    Draw(kKan + "@cFF0000FF" + kJi + "@c80FF0000" + kA + "@sFF00FF00" + kKa + "@r" + kN, style);
    Step(1, 0);  // mode 2: the fade of 10 ms is over in one tick
    EXPECT_EQ(ColorOf(Live(3501)), 0xFFFFFFFFu);
    EXPECT_EQ(ColorOf(Live(3503)), 0xFF0000FFu);  // opaque blue
    EXPECT_EQ(ColorOf(Live(3505)), 0x80FF0000u);
    EXPECT_EQ(ColorOf(Live(3504)), 0xFF000000u);
    EXPECT_EQ(ColorOf(Live(3506)), 0xFF00FF00u);  // shadow of か
    EXPECT_EQ(ColorOf(Live(3507)), 0x80FF0000u);
    EXPECT_EQ(ColorOf(Live(3508)), 0xFF000000u);  // @r
    EXPECT_EQ(ColorOf(Live(3509)), 0xFFFFFFFFu);
    // What shows: the colour's alpha in mode 0, the fade's in mode 2.
    const uint32_t shown = Live(3505).vertices[0].color;
    // In mode 2 the fade owns the alpha: once it is over the glyph is opaque, and the 0x80 of the
    // code does not show. In mode 0 nothing fades and the 0x80 stays.
    EXPECT_EQ(shown, mode == 0 ? 0x80FF0000u : 0xFFFF0000u);
    EXPECT_EQ(Live(3503).vertices[0].color, 0xFF0000FFu);
    g_fontControl.ReleaseTextSlot(0);
  }
}

// At speed 30 each glyph starts 25 ms after the one before and fades for 200 ms, so glyph 10 waits
// 250 ms, plus the fade base if there is one. At speeds 5 and 0 the glyphs start together and fade
// for 10 ms. A start delay takes the place of both the fade base and the spacing: 300 for glyph 0
// and for glyph 10.
TEST_F(Renderer, FadeInTimingFollowsTheTextSpeed) {
  struct Case {
    const char* label;
    uint32_t speed;
    int32_t fadeBase, startDelay;
    uint32_t delay0, delay10, fade;
  };
  const std::vector<Case> cases = {
      {"speed 30", 30, 0, 0, 0, 250, 200},
      {"speed 30 with a fade base", 30, 100, 0, 100, 350, 200},
      {"speed 5", 5, 0, 0, 0, 0, 10},
      {"speed 0 with a fade base", 0, 40, 0, 40, 40, 10},
      {"start delay", 30, 100, 300, 300, 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    System().textSpeed = c.speed;
    MOTextStyle style = MessageStyle(2);
    style.fadeBase = c.fadeBase;
    DrawArgs a;
    a.startDelay = c.startDelay;
    Draw(Repeat(kKan, 12), style, a);
    // Glyph 0 and its shadow must share one delay and one duration, or the shadow would show ahead
    // of the glyph.
    for (int id : {3500, 3501}) {
      EXPECT_EQ(Live(id).delay, kClockStart + c.delay0);
      EXPECT_EQ(Live(id).duration, c.fade);
    }
    const MOLayer& g = Live(3521);  // glyph 10
    EXPECT_EQ(g.flags, uint32_t(kLayerFading | kLayerDelayedStart | kLayerFadeIn));
    // The delay is kept as a point on the clock, not as a remaining time.
    EXPECT_EQ(g.delay, kClockStart + c.delay10);
    EXPECT_EQ(g.duration, c.fade);
    EXPECT_EQ(g.alpha, 0.0f);
    EXPECT_FALSE(g.visible);
    EXPECT_EQ(Live(3520).delay, g.delay);
    g_fontControl.ReleaseTextSlot(0);
  }

  // Speed 30 on the clock: glyph 10 waits 250 ms, then takes 25 ticks.
  System().textSpeed = 30;
  MOTextStyle style = MessageStyle(2);
  Draw(Repeat(kKan, 12), style);
  // Step takes ticks and milliseconds separately: the delay follows the clock, the fade follows
  // the ticks. Here the clock stops 1 ms before glyph 10 is due.
  Step(1, 249);
  EXPECT_FALSE(Live(3521).visible);
  EXPECT_TRUE(Live(3501).visible);
  Step(1, 1);
  EXPECT_TRUE(Live(3521).visible);
  // A fade of 200 ms is 25 ticks of 8 ms, so the first tick gives 1/25 and the 24 below complete
  // it.
  EXPECT_NEAR(Live(3521).alpha, 1.0f / 25, 1e-6);
  for (int i = 0; i < 24; ++i) Step(1, 8);
  EXPECT_EQ(Live(3521).alpha, 1.0f);
  EXPECT_EQ(Live(3521).flags, 0u);
  EXPECT_NE(Live(3523).flags, 0u);  // glyph 11 has 25 ms more to go
}

TEST_F(Renderer, RubyIsCentredOverItsBase) {
  System().textSpeed = 30;
  MOTextStyle style = MessageStyle(2);
  // "@c" does not colour the ruby: it takes the style's colour.
  Draw(kA + kKa + "@cFFFF0000@[" + kKan + kJi + ":" + kKa + kN + kJi2 + "]" + kKan + kJi, style);
  // Base width 2 x 32 = 64: q = 5, r = 4; three ruby glyphs: 2 + (5 - 3) x 6 = 14.
  const float rubyX = 80 + 64 + 14;
  // The result is the same as plain centring: three ruby glyphs of 12 are 36 wide, and (64 - 36) /
  // 2 = 14. The 64 in rubyX is the two glyphs before the base.
  const std::vector<const MOLayer*> ruby = GroupLayers(1);
  ASSERT_EQ(ruby.size(), 6u);
  const MOLayer& shadow = Live(4400);
  const MOLayer& first = Live(4401);
  EXPECT_EQ(first.x, rubyX + OriginX(kKa, 12, 6));
  // The bottom of the ruby touches the top of its base: the line at 590, less the base's 32, less
  // the ruby's own 12.
  EXPECT_EQ(first.y, 590 - 32 - 12);
  EXPECT_EQ(first.height, 12u);
  EXPECT_EQ(shadow.x, first.x + 1);
  EXPECT_EQ(ColorOf(first), 0xFFFFFFFFu);
  EXPECT_EQ(ColorOf(shadow), 0xFF000000u);
  EXPECT_EQ(Live(4403).x, rubyX + 12 + OriginX(kN, 12, 6));
  // Every ruby glyph starts with its base's first glyph (index 2).
  for (int id = 4400; id < 4406; ++id) {
    // At 25 ms a glyph, index 2 starts after 50 ms. The ruby appears as one piece and does not
    // follow the spacing of the text.
    EXPECT_EQ(Live(id).delay, kClockStart + 25 * 2) << id;
    EXPECT_EQ(Live(id).group, 1);
  }
  // The base itself is drawn as plain text in red.
  EXPECT_EQ(ColorOf(Live(3505)), 0xFFFF0000u);
  EXPECT_EQ(g_fontControl.GetRubyDrawIndex(), 1);
}

// Half-width characters count 16 pixels in the base and 6 in the ruby. The offset is half of what
// the ruby leaves free: (32 - 12) / 2 = 10, (48 - 12) / 2 = 18 and (64 - 24) / 2 = 20.
TEST_F(Renderer, RubyOverHalfWidthCharactersIsCentredOnTheirCells) {
  struct Case {
    const char* label;
    std::string base, ruby;
    float offset;  // of the ruby's left edge from the base's
  } cases[] = {
      // "AB" spans one cell of 32: one ruby glyph of 12 sits 10 in.
      {"half-width base", "AB", kKa, 10},
      // A cell and a half (48) under two half-width ruby glyphs (12).
      {"mixed base, half-width ruby", "A" + kKan, "xy", 18},
      {"double-byte base", kKan + kJi, kKa + kN, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_fontControl.ReleaseTextSlot(0);
    g_fontControl.ReleaseTextSlot(1);
    MOTextStyle style = MessageStyle(2);
    Draw("@[" + c.base + ":" + c.ruby + "]", style);
    // The bearing is measured for the first ruby character, which is two bytes long if it begins
    // with a lead byte. The cast keeps bytes above 0x7F from turning negative where char is
    // signed.
    const std::string first = c.ruby.substr(0, plat::IsSjisLead(static_cast<unsigned char>(c.ruby[0])) ? 2 : 1);
    EXPECT_EQ(Live(4401).x, 80 + c.offset + OriginX(first, 12, 6));
  }
}

// Three glyphs fill the width of 96, so the base wraps. The ruby has to be placed from where the
// base ends up, including the indent after a speaker, not from where the pen stood at the end of
// the full line.
TEST_F(Renderer, RubyOverAWrappedBaseGoesToTheNextLine) {
  struct Case {
    const char* label;
    std::string before;
    float lineStart, baseTop;
  };
  const std::string name = kWideSpace + kKan + kJi + "@m";
  const std::vector<Case> cases = {
      {"plain", Repeat(kKan, 3), 0, 558 + 48},
      {"after the speaker", name + Repeat(kKan, 3), 32, 558 + 56 + 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MOTextStyle style = MessageStyle(0, 80, 0);
    DrawArgs a;
    a.wrapWidth = 96;
    Drawing d = Draw(c.before + "@[" + kJi + ":" + kKa + "]", style, a);
    // The base inside the brackets is drawn as text itself, so it is the last glyph here, although
    // no further character follows the ruby.
    const int last = MOTextureControl::CountGlyphs(d.parsed.glyphs.data()) - 1;
    EXPECT_EQ(Live(3500 + last).x, 80 + c.lineStart + OriginX(kJi));
    EXPECT_EQ(Live(3500 + last).y, c.baseTop);
    // Base width 32: q = 2, r = 8; one ruby glyph: 4 + (2 - 1) x 6 = 10.
    EXPECT_EQ(Live(4401).x, 80 + c.lineStart + 10 + OriginX(kKa, 12, 6));
    EXPECT_EQ(Live(4401).y, c.baseTop - 12);
    g_fontControl.ReleaseTextSlot(0);
    g_fontControl.ReleaseTextSlot(1);
  }
}

TEST_F(Renderer, ARubyPastTheStoredEntriesDrawsNothing) {
  Parsed p = Parse("@[" + kKan + ":" + kKa + "]" + kKan + "@[" + kJi + ":" + kN + "]" + kJi);
  std::vector<MOGlyphInfo> infos(MOGlyphInfo::kMaxGlyphs);
  g_fontControl.ReleaseTextSlot(0);  // forgets the entries
  MOTextStyle style = MessageStyle();
  // Called directly, because Draw parses the text and would store the entries again. The codes
  // still name two rubies that are no longer there.
  g_fontControl.DrawText(&style, p.codes.data(), 0, p.glyphs.data(), infos.data(), 800, 3500, 16, 32, nullptr, 0, 0,
                         0, 0, 0, 0);
  // Four glyphs with shadows: the two bases in the brackets and the two characters written after
  // them. The one live texture below is that of the text.
  EXPECT_EQ(GroupLayers(0).size(), 8u);
  EXPECT_TRUE(GroupLayers(1).empty());
  EXPECT_EQ(g_fontControl.GetRubyDrawIndex(), 2);
  EXPECT_EQ(LiveTextures(), 1);
}

// The reported number is the count of lines plus one, so a single line gives 2. DrawText counts
// wraps while the host measures, MeasureText does not: 26 glyphs on a line for 25 give 3 and 2.
// Neither may leave a layer or texture behind.
TEST_F(Renderer, MeasuringCountsLinesPlusOneAndMakesNoLayers) {
  struct Case {
    const char* label;
    std::string text;
    int32_t drawn;     // DrawText while the window measures
    int32_t measured;  // MeasureText while it does not
  };
  const std::string name = kWideSpace + kKan + "@m";
  const std::vector<Case> cases = {
      {"one line", kKan, 2, 2},
      {"new line", kKan + "@n" + kJi, 3, 3},
      {"speaker and text", name + kKa + kN, 3, 3},
      {"half line does not count", kKan + "@b" + kJi, 2, 2},
      {"a wrap counts while measuring", Repeat(kJi, 26), 3, 2},
      {"ruby draws no lines of its own", "@[" + kKan + kJi + ":" + Repeat(kKa, 80) + "]", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    host.measuring = true;
    host.measuredLines = 0;
    MOTextStyle style = MessageStyle();
    DrawArgs a;
    a.slot = 70;
    Draw(c.text, style, a);
    EXPECT_EQ(host.lastTextLines, c.drawn);
    // measuredLines adds up over the calls while lastTextLines holds the latest report, hence the
    // sum expected after MeasureText.
    EXPECT_EQ(host.measuredLines, c.drawn);
    EXPECT_TRUE(GroupLayers(70).empty());
    EXPECT_TRUE(GroupLayers(1).empty());
    EXPECT_EQ(LiveTextures(), 0);

    host.measuring = false;
    Parsed p = Parse(c.text);
    std::vector<MOGlyphInfo> infos(MOGlyphInfo::kMaxGlyphs);
    // MeasureText returns the slot it was given, as its result is not the line count; that goes to
    // the host.
    EXPECT_EQ(g_fontControl.MeasureText(&style, p.codes.data(), 70, p.glyphs.data(), infos.data(), 800, 3500, 16,
                                        32, nullptr, 0, 0, 0, nullptr),
              70);
    EXPECT_EQ(host.lastTextLines, c.measured);
    EXPECT_EQ(host.measuredLines, c.drawn + c.measured);
    EXPECT_TRUE(GroupLayers(70).empty());
    EXPECT_EQ(LiveTextures(), 0);
    g_fontControl.ReleaseTextSlot(70);
  }
  // Not measuring, a drawing reports nothing.
  host.lastTextLines = 0;
  MOTextStyle style = MessageStyle();
  Draw(kKan + "@n" + kJi, style);
  EXPECT_EQ(host.lastTextLines, 0);
  // Measuring, MeasureText's ruby only moves the index.
  g_fontControl.ReleaseTextSlot(0);
  // The index must reach 2 here as well, so that measuring walks the rubies in step with the
  // parsed entries, though it makes no texture for them.
  host.measuring = true;
  Parsed p = Parse("@[" + kKan + ":" + kKa + "]" + kKan + "@[" + kJi + ":" + kKa + "]" + kJi);
  std::vector<MOGlyphInfo> infos(MOGlyphInfo::kMaxGlyphs);
  g_fontControl.MeasureText(&style, p.codes.data(), 70, p.glyphs.data(), infos.data(), 800, 3500, 16, 32, nullptr,
                            0, 0, 0, nullptr);
  EXPECT_EQ(g_fontControl.GetRubyDrawIndex(), 2);
  EXPECT_EQ(LiveTextures(), 0);
}

TEST_F(Renderer, TheTextureGoesBackWithTheSlotOrAtOnceWhenNoLayerHoldsIt) {
  MOTextStyle style = MessageStyle();
  Draw(kWideSpace + kKan + "@m" + kA + "@[" + kKan + kJi + ":" + kKa + kN + "]" + kKan + kJi, style);
  const MOTextureHandle text = Live(3501).texture;
  const MOTextureHandle ruby = Live(4401).texture;
  EXPECT_NE(text, ruby);
  // Seven glyphs with shadows are fourteen layers on this texture, yet there is one reference. It
  // belongs to the drawing's slot, so releasing the slot frees the texture.
  EXPECT_EQ(g_textureControl.GetRefCount(text), 1);
  EXPECT_EQ(LiveTextures(), 2);
  g_fontControl.ReleaseTextSlot(0);
  EXPECT_EQ(g_textureControl.GetTexture(text), nullptr);
  EXPECT_TRUE(GroupLayers(0).empty());
  g_fontControl.ReleaseTextSlot(1);
  EXPECT_EQ(g_textureControl.GetTexture(ruby), nullptr);
  EXPECT_EQ(LiveTextures(), 0);

  struct Case {
    const char* label;
    std::string text;
    DrawArgs args;
    int textures;  // left alive
  };
  // These drawings end without a single text layer. No slot release would then be due to give the
  // texture back, so it must be gone as soon as Draw returns.
  DrawArgs clipped;
  clipped.clipTop = 10000;
  DrawArgs stopFirst;
  stopFirst.stopLine = 1;
  DrawArgs overflowFirst;
  // With a width of 0 even the first glyph overflows.
  overflowFirst.wrapWidth = 0;
  overflowFirst.stopAtOverflow = 1;
  const std::vector<Case> cases = {
      {"empty", "", {}, 0},
      {"empty ruby", "@[" + kKan + kJi + ":]", {}, 1},
      {"all clipped", kKan + "@n" + kJi, clipped, 0},
      {"stop before the first glyph", "@n" + kKan, stopFirst, 0},
      {"overflow at the first glyph", kKan, overflowFirst, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MOTextStyle s = MessageStyle();
    Draw(c.text, s, c.args);
    EXPECT_EQ(LiveTextures(), c.textures);
    g_fontControl.ReleaseTextSlot(0);
    g_fontControl.ReleaseTextSlot(1);
    EXPECT_EQ(LiveTextures(), 0);
  }
}

TEST_F(Renderer, WithoutATextureNothingIsSubmittedButTheLayoutCounts) {
  std::vector<MOTextureHandle> all;
  // Fills the texture table so that the drawing can get no texture of its own.
  for (int i = 0; i < MOTextureControl::kSlotCount; ++i) all.push_back(g_textureControl.CreateBlankTexture(nullptr, 1, 1));
  MOTextStyle style = MessageStyle();
  Drawing d = Draw(kKan + "@[" + kJi + ":" + kKa + "]" + kJi, style);
  EXPECT_EQ(d.result, 0);
  EXPECT_TRUE(GroupLayers(0).empty());
  EXPECT_TRUE(GroupLayers(1).empty());
  EXPECT_EQ(d.infos[1].x, d.infos[0].x + d.infos[0].width);  // the layout was made all the same
  EXPECT_EQ(g_fontControl.GetRubyDrawIndex(), 1);
  EXPECT_FALSE(boxes.empty());  // the cache's box about the full table
  // These handles belong to the test, and the table would stay full for the tests after it.
  for (MOTextureHandle h : all) g_textureControl.Release(h);
}

TEST_F(Renderer, GlyphLayersStayBelowTheSidePanelsAndTheCurtain) {
  // With 5199 taken, the ids 5196 to 5198 are left for eight glyphs; the other five are dropped
  // and do not spill into the layers from 5200 on.
  Submit(MakeLayer(5199, 0, 0, 1, 1));
  MOTextStyle style = MessageStyle(0, 80, 0);
  DrawArgs a;
  a.firstLayer = 5196;
  Draw(Repeat(kKan, 8), style, a);
  std::vector<const MOLayer*> layers = GroupLayers(0);
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(layers[2]->id, 5198);
  for (int id = 5200; id < kLayerCount; ++id) ASSERT_FALSE(Live(id).inUse) << id;
  g_fontControl.ReleaseTextSlot(0);

  // The id of a glyph moves up past a layer in use, but not to 5200.
  Submit(MakeLayer(5197, 0, 0, 1, 1));
  MOTextStyle shadowed = MessageStyle();
  a.firstLayer = 5190;
  Draw(Repeat(kKan, 8), shadowed, a);
  layers = GroupLayers(0);
  // Eight ids make four glyphs with shadows. The last pair is split around the layer in use, so a
  // glyph is not always the id after its shadow.
  EXPECT_EQ(layers.size(), 8u);  // 5190 to 5196 and 5198
  EXPECT_EQ(layers.back()->id, 5198);
  for (int id = 5200; id < kLayerCount; ++id) ASSERT_FALSE(Live(id).inUse) << id;
}

TEST_F(Renderer, SlotsAndTheirMarks) {
  MOTextStyle style = MessageStyle();
  Parsed p = Parse(kKan);
  std::vector<MOGlyphInfo> infos(MOGlyphInfo::kMaxGlyphs);
  // Passes first layer -1, which leaves the choice of ids to the renderer, and takes the codes as
  // a parameter so that null can be tried.
  auto draw = [&](int32_t slot, const uint16_t* codes) {
    return g_fontControl.DrawText(&style, codes, slot, p.glyphs.data(), infos.data(), 800, -1, 16, 32, nullptr, 0,
                                  0, 0, 0, 0, 0);
  };
  // Missing codes and slots outside -1 to 199 are refused with -1, before a texture or layer is
  // made.
  EXPECT_EQ(draw(0, nullptr), -1);
  EXPECT_EQ(draw(200, p.codes.data()), -1);
  EXPECT_EQ(draw(-2, p.codes.data()), -1);
  EXPECT_TRUE(GroupLayers(200).empty());
  EXPECT_EQ(LiveTextures(), 0);

  // Slot -1 takes a free slot and marks it until released.
  EXPECT_EQ(draw(-1, p.codes.data()), 2);
  EXPECT_EQ(draw(-1, p.codes.data()), 3);
  EXPECT_TRUE(g_fontControl.IsSlotMarked(2));
  EXPECT_EQ(GroupLayers(3).size(), 2u);
  EXPECT_EQ(GroupLayers(2)[0]->id, 100);  // first layer -1: the first free id from 100
  g_fontControl.ReleaseTextSlot(2);
  EXPECT_FALSE(g_fontControl.IsSlotMarked(2));
  EXPECT_EQ(draw(-1, p.codes.data()), 2);

  // A release outside 0 to 199 changes nothing.
  Parse("@[" + kKan + ":" + kKa + "]");
  for (int32_t slot : {-1, -200, 200, 1000}) g_fontControl.ReleaseTextSlot(slot);
  EXPECT_EQ(g_fontControl.GetRubyCount(), 1);
  EXPECT_EQ(GroupLayers(2).size(), 2u);
}

// The host gets the request at the end of the drawing call, without waiting for the fade of mode
// 2. A drawing cut short makes none, as the overflow test shows.
TEST_F(Renderer, TheCursorIsRequestedOnceTheWholeTextIsDrawn) {
  MOTextStyle style = MessageStyle(2);
  DrawArgs a;
  a.cursor = 1;
  Draw(kKan, style, a);
  ASSERT_EQ(host.requests.size(), 1u);
  const TextHost::Request& r = host.requests[0];
  EXPECT_EQ(r.name, "CursorAnime");
  EXPECT_EQ(r.x, 964);
  EXPECT_EQ(r.y, 710);
  EXPECT_EQ(r.width, 40);
  EXPECT_EQ(r.height, 40);
  EXPECT_EQ(r.slot, 91);
  EXPECT_EQ(r.lowBand, 0);
  a.cursor = 0;
  Draw(kKan, style, a);
  // Still the one request from before: a drawing with the cursor switched off adds nothing.
  EXPECT_EQ(host.requests.size(), 1u);
}

TEST_F(Renderer, ByDefaultTheCursorGoesToTheAnimationsDeferredStart) {
  // The animation state is global, so it is cleared before the check, to prove that this drawing
  // set the pending start, and again after it for the tests that follow.
  g_sysAnime.ResetForTests();
  MOGraphicsHost::Register(&MODefaultGraphicsHost::Instance());
  MOTextStyle style = MessageStyle(2);
  DrawArgs a;
  a.cursor = 1;
  Draw(kKan, style, a);
  EXPECT_TRUE(g_sysAnime.IsDeferredPending());
  g_sysAnime.ResetForTests();
  // Puts the fixture's recording host back in place of the default one registered above.
  MOGraphicsHost::Register(&host);
}

}  // namespace
