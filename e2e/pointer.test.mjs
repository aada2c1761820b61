// The pointer hides after 5 s without movement over every element, and what
// it rests on loses its hover look; measured in the real web engine.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startProgram, waitFor } from './lib/harness.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const EVENTS_BUTTON = '.floating-icons button[title="Events"]';

/** Moves the mouse to the centre of the element, plus (dx, dy). */
async function pointAt(p, css, dx = 0, dy = 0) {
  const el = await p.find(css);
  await p.session.cmd('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin: el.toJSON(), x: dx, y: dy }],
      },
    ],
  });
}

/** The cursor, background colour and hover state of the element. */
function look(p, css) {
  return p.executeScript(
    `const el = document.querySelector(arguments[0]);
     const s = getComputedStyle(el);
     return { cursor: s.cursor, background: s.backgroundColor, hovered: el.matches(':hover') };`,
    [css],
  );
}

describe('a still pointer', () => {
  let p;
  before(async () => {
    p = await startProgram({
      state: { settings: { offset: 0, teamname: 'Pointer', logoData: '', showLogo: false }, events: [], timezone: 'UTC' },
      size: [1280, 800],
      screen: [1280, 800],
    });
  });
  after(() => p?.stop());

  test('hides over a button after 5 s and leaves it without its hover look', async () => {
    const resting = await look(p, EVENTS_BUTTON);
    await pointAt(p, EVENTS_BUTTON);
    const lit = await waitFor(async () => {
      const l = await look(p, EVENTS_BUTTON);
      return l.hovered && l.background !== resting.background && l;
    }, { what: 'the hover look' });
    assert.equal(lit.cursor, 'pointer');

    await sleep(5000);
    const still = await waitFor(async () => {
      const l = await look(p, EVENTS_BUTTON);
      return l.background === resting.background && l;
    }, { what: 'the hover look to go' });
    assert.equal(still.hovered, true, 'the pointer still rests on the button');
    assert.equal(still.cursor, 'none');

    // The next movement shows both again.
    await pointAt(p, EVENTS_BUTTON, 3, 0);
    await waitFor(async () => (await look(p, EVENTS_BUTTON)).cursor === 'pointer', { what: 'the pointer back' });
  });

  test('is the arrow over the board and the panels, the text cursor only in text fields', async () => {
    const arrow = ['.page-root', '.footer-bar'];
    for (const css of arrow) {
      const text = await p.executeScript(
        `const el = document.querySelector(arguments[0]);
         const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT, (n) => n.data.trim() ? 1 : 3);
         const node = walk.nextNode();
         return node && getComputedStyle(node.parentElement).cursor;`,
        [css],
      );
      assert.equal(text, 'default', `over the text in ${css}`);
    }
    await p.click('.floating-icons button[title="Settings"]');
    await waitFor(() => p.find('.settings-modal'), { what: 'the settings panel' });
    const cursors = await p.executeScript(
      `const out = {};
       for (const el of document.querySelectorAll('.settings-modal label, .settings-modal input, .settings-modal h6, .settings-modal div')) {
         const kind = el.tagName === 'INPUT' ? 'input:' + el.type : el.tagName.toLowerCase();
         (out[kind] ??= new Set()).add(getComputedStyle(el).cursor);
       }
       return Object.fromEntries(Object.entries(out).map(([k, v]) => [k, [...v].sort()]));`,
      [],
    );
    assert.deepEqual(cursors['input:text'], ['text'], 'text fields');
    assert.ok(cursors['input:number'] === undefined || cursors['input:number'].join() === 'text', 'number fields');
    for (const kind of ['label', 'div']) {
      assert.ok(!cursors[kind]?.includes('auto') && !cursors[kind]?.includes('text'), `${kind}: ${cursors[kind]}`);
    }
    await p.click('.settings-modal .modal-close');
    await waitFor(async () => !(await p.findAll('.settings-modal')).length, { what: 'the panel to close' });
  });

  test('hides over the settings panel close cross, a colour field and the footer link', async () => {
    await p.click('.floating-icons button[title="Settings"]');
    await waitFor(() => p.find('.settings-modal'), { what: 'the settings panel' });
    const targets = ['.settings-modal .modal-close', '#s-color-background', '.footer-bar a'];
    for (const css of targets) {
      await pointAt(p, css);
      assert.notEqual((await look(p, css)).cursor, 'none', css);
    }
    await sleep(5000);
    for (const css of targets) {
      await waitFor(async () => (await look(p, css)).cursor === 'none', { what: `no pointer over ${css}` });
    }
  });
});
