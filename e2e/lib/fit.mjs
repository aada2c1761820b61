// Checks that every text of the board lies whole inside the page: the glyph boxes of each
// visible text node (after any squeeze) inside the viewport and inside every ancestor that
// clips. Runs in the page (WebKit or Chromium) and gives the texts that do not fit.

export const BOARD_LINES = '.header-block, .mainText, .mainTime, .future-events, .orgaText';

// Arguments: a selector of the board's lines, the left edge of a panel the board must stay
// left of (null when none), and a selector of elements over the board that no text may be under.
export const OUTSIDE_SCRIPT = `
const [lines, panelLeft, clear] = arguments;
const covers = clear ? [...document.querySelectorAll(clear)].map((e) => e.getBoundingClientRect()) : [];
const out = [];
const W = document.documentElement.clientWidth;
const H = document.documentElement.clientHeight;
const SLACK = 1;
let seen = 0;
for (const line of document.querySelectorAll(lines)) {
  const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
  for (let node; (node = walker.nextNode()); ) {
    const text = node.textContent.trim();
    if (!text) continue;
    const el = node.parentElement;
    const style = getComputedStyle(el);
    if (style.visibility === 'hidden' || style.display === 'none') continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const box of range.getClientRects()) {
      if (box.width === 0 || box.height === 0) continue;
      seen += 1;
      let clip = { left: 0, top: 0, right: panelLeft ?? W, bottom: H };
      for (let a = el; a && a !== document.documentElement; a = a.parentElement) {
        const s = getComputedStyle(a);
        if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
        const r = a.getBoundingClientRect();
        if (s.overflowX !== 'visible') clip = { ...clip, left: Math.max(clip.left, r.left), right: Math.min(clip.right, r.right) };
        if (s.overflowY !== 'visible') clip = { ...clip, top: Math.max(clip.top, r.top), bottom: Math.min(clip.bottom, r.bottom) };
      }
      // A text box is the font's whole ascent and descent, which may reach past a tight line
      // height without cutting a glyph: the glyphs' own band (a third of the box either side
      // of its middle) must be inside.
      const middle = (box.top + box.bottom) / 2;
      const half = (box.bottom - box.top) / 3;
      const covered = covers.some((c) => c.width > 0 && box.left < c.right && box.right > c.left &&
        middle - half < c.bottom && middle + half > c.top);
      if (covered || box.left < clip.left - SLACK || box.right > clip.right + SLACK ||
          middle - half < clip.top - SLACK || middle + half > clip.bottom + SLACK) {
        out.push(JSON.stringify({ text, line: line.className.split(' ')[0], covered,
          box: [box.left, box.top, box.right, box.bottom].map(Math.round),
          clip: [clip.left, clip.top, clip.right, clip.bottom].map(Math.round) }));
      }
    }
  }
}
return { outside: out, seen };
`;
