/*
 * Holds the button pictures as raw string literals, compiled into the program so that drawing a
 * button needs no file on disk. Each constant is a plain pointer to a complete SVG document and,
 * being inline, is one object shared by all sources that include the header. V2Button keeps one
 * Drawable per Icon and has a null one where a picture did not parse, so a slip in the markup
 * shows at run time and not when compiling.
 */
#pragma once

// The button icons as SVG documents on square view boxes. The outline icons are drawn in black;
// the button look recolours them. The die keeps its own colours.
namespace quarn::LookAndFeel::Icons
{
// The arc flags 1 0 take the long way round the bottom, from x 6.7 to x 17.3. That leaves a gap at
// the top, and the bar at x 12 stands in it.
inline constexpr const char* power = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<path d="M12 2.5 L12 11.5" fill="none" stroke="black" stroke-width="2.4" stroke-linecap="round"/>
<path d="M6.7 6.2 A7.8 7.8 0 1 0 17.3 6.2" fill="none" stroke="black" stroke-width="2.4" stroke-linecap="round"/>
</svg>)svg";

// Thirty-two corners, four to a tooth, make eight teeth around (12, 12). The second subpath is a
// circle of radius 3.5, and the even-odd rule makes it a hole whichever way round it is drawn.
inline constexpr const char* gear = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<path fill="black" fill-rule="evenodd" d="M10.04 3.83 L10.45 1.11 L13.55 1.11 L13.96 3.83 L16.39 4.84 L18.60 3.20 L20.80 5.40 L19.16 7.61 L20.17 10.04 L22.89 10.45 L22.89 13.55 L20.17 13.96 L19.16 16.39 L20.80 18.60 L18.60 20.80 L16.39 19.16 L13.96 20.17 L13.55 22.89 L10.45 22.89 L10.04 20.17 L7.61 19.16 L5.40 20.80 L3.20 18.60 L4.84 16.39 L3.83 13.96 L1.11 13.55 L1.11 10.45 L3.83 10.04 L4.84 7.61 L3.20 5.40 L5.40 3.20 L7.61 4.84 Z M15.5 12 A3.5 3.5 0 1 0 8.5 12 A3.5 3.5 0 1 0 15.5 12 Z"/>
</svg>)svg";

// The ring reaches 9.5 plus half its stroke, 10.5 from the centre, so it stays 1.5 units inside
// the box.
inline constexpr const char* circledCross = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<circle cx="12" cy="12" r="9.5" fill="none" stroke="black" stroke-width="2"/>
<path d="M8 8 L16 16 M16 8 L8 16" fill="none" stroke="black" stroke-width="2" stroke-linecap="round"/>
</svg>)svg";

// One filled outline without a stroke, mirrored about y 12: the shaft runs from y 11 to 13 and the
// tip is at x 4.
inline constexpr const char* leftArrow = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<path fill="black" d="M20 11 L7.8 11 L13.4 5.4 L12 4 L4 12 L12 20 L13.4 18.6 L7.8 13 L20 13 Z"/>
</svg>)svg";

// The second chevron is the first moved down by 7 units. The fill must be switched off, because
// SVG fills even an open path with black by default.
inline constexpr const char* doubleChevron = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<path d="M6 5 L12 11 L18 5 M6 12 L12 18 L18 12" fill="none" stroke="black" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg";

// The shackle's legs end at y 11, half a unit inside the body that starts at y 10.5, so no gap
// shows between them. The even-odd rule cuts the keyhole out of the body.
inline constexpr const char* lockedPadlock = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<path d="M7.5 11 L7.5 7.5 A4.5 4.5 0 0 1 16.5 7.5 L16.5 11" fill="none" stroke="black" stroke-width="2.2"/>
<path fill="black" fill-rule="evenodd" d="M6 10.5 L18 10.5 A2 2 0 0 1 20 12.5 L20 20 A2 2 0 0 1 18 22 L6 22 A2 2 0 0 1 4 20 L4 12.5 A2 2 0 0 1 6 10.5 Z M10.9 14.2 L13.1 14.2 L13.1 18.8 L10.9 18.8 Z"/>
</svg>)svg";

// The body is the same path as in lockedPadlock, so only the shackle differs between the two
// states. Its right end stops at y 6.1, 4.4 units above the body.
inline constexpr const char* openPadlock = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<path d="M7.5 11 L7.5 7.5 A4.5 4.5 0 0 1 16.3 6.1" fill="none" stroke="black" stroke-width="2.2" stroke-linecap="round"/>
<path fill="black" fill-rule="evenodd" d="M6 10.5 L18 10.5 A2 2 0 0 1 20 12.5 L20 20 A2 2 0 0 1 18 22 L6 22 A2 2 0 0 1 4 20 L4 12.5 A2 2 0 0 1 6 10.5 Z M10.9 14.2 L13.1 14.2 L13.1 18.8 L10.9 18.8 Z"/>
</svg>)svg";

// The record control: a ring round a dot, with room to spare inside a large square button.
inline constexpr const char* recordMark = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
<circle cx="16" cy="16" r="10" fill="none" stroke="black" stroke-width="1.5"/>
<circle cx="16" cy="16" r="7" fill="black"/>
</svg>)svg";

// A six-sided die seen from above a corner: three shaded faces showing one, two and three pips.
inline constexpr const char* die = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
<defs>
<linearGradient id="top" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fbfbfb"/><stop offset="1" stop-color="#dedede"/></linearGradient>
<linearGradient id="left" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#d6d6d6"/><stop offset="1" stop-color="#a9a9a9"/></linearGradient>
<linearGradient id="right" x1="1" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#ececec"/><stop offset="1" stop-color="#c2c2c2"/></linearGradient>
</defs>
<path d="M50 8 L90 28 L50 48 L10 28 Z" fill="url(#top)" stroke="#4a4a4a" stroke-width="2" stroke-linejoin="round"/>
<path d="M10 28 L50 48 L50 92 L10 72 Z" fill="url(#left)" stroke="#4a4a4a" stroke-width="2" stroke-linejoin="round"/>
<path d="M50 48 L90 28 L90 72 L50 92 Z" fill="url(#right)" stroke="#4a4a4a" stroke-width="2" stroke-linejoin="round"/>
<ellipse cx="50" cy="28" rx="8" ry="4.5" fill="#c0392b"/>
<g transform="matrix(40 20 0 44 10 28)" fill="#1e1e1e">
<circle cx="0.28" cy="0.28" r="0.1"/><circle cx="0.72" cy="0.72" r="0.1"/>
</g>
<g transform="matrix(40 -20 0 44 50 48)" fill="#1e1e1e">
<circle cx="0.25" cy="0.25" r="0.1"/><circle cx="0.5" cy="0.5" r="0.1"/><circle cx="0.75" cy="0.75" r="0.1"/>
</g>
</svg>)svg";
} // namespace quarn::LookAndFeel::Icons
