import { cleanup, fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import HelpDialog from './HelpDialog.svelte';

describe('HelpDialog', () => {
  afterEach(() => cleanup());

  it('draws nothing while closed', () => {
    const { container } = render(HelpDialog, { open: false });
    expect(container.querySelector('.modal-backdrop, .help-modal')).toBeNull();
  });

  it('shows the three sections with their subsections', () => {
    const { container } = render(HelpDialog, { open: true });
    expect(container.querySelector('.modal-backdrop')).not.toBeNull();
    expect(container.querySelector('.modal-wrap > .help-modal')).not.toBeNull();
    expect(screen.getByText('Help', { selector: '.modal-title' })).toBeInTheDocument();
    const sections = [...container.querySelectorAll('.help-section')].map((s) => ({
      title: s.querySelector('.help-section-title')!.textContent,
      subsections: [...s.querySelectorAll('.help-subsection-title')].map((h) => h.textContent),
    }));
    expect(sections).toEqual([
      { title: 'Quick Start', subsections: [] },
      { title: 'Events', subsections: ['Event Types', 'Managing Events', 'Timezone', 'Save / Load', 'CSV Export', 'Import'] },
      {
        title: 'Settings',
        subsections: [
          'General', 'Banner', 'Colors', 'Font Sizes', 'Advanced', 'Save / Load', 'Reset to Defaults', 'Screen',
        ],
      },
    ]);
    const quick = [...container.querySelectorAll('.help-section')][0].querySelectorAll('p.help-text');
    expect([...quick].map((p) => p.querySelector('b')!.textContent)).toEqual(['1.', '2.', '3.', '4.', '5.']);
    expect(container.querySelectorAll('.help-modal-body p:not(.help-text)')).toHaveLength(0);
    const keys = [...container.querySelectorAll('.help-text b')].filter((b) => b.textContent === 'F11');
    expect(keys).toHaveLength(1);
    expect(keys[0].parentElement!.textContent).toMatch(/F11 switches full screen on and off/);
  });

  it('colours the key terms', () => {
    const { container } = render(HelpDialog, { open: true });
    const colourOf = (text: string) => {
      const k = [...container.querySelectorAll('.help-keyword')].find((e) => e.textContent === text);
      expect(k, text).toBeDefined();
      return [...k!.classList].filter((c) => c !== 'help-keyword');
    };
    expect(colourOf('ACTIVATE')).toEqual(['help-keyword-green']);
    expect(colourOf('Track events')).toEqual(['help-keyword-track']);
    expect(colourOf('Organizational events')).toEqual(['help-keyword-orga']);
    expect(colourOf('Add Event')).toEqual(['help-keyword-blue']);
    expect(colourOf('Delete All')).toEqual(['help-keyword-red']);
    expect(colourOf('Edit / Dup / Del')).toEqual([]);
  });

  it('states the facts the board and panels keep to', () => {
    const { container } = render(HelpDialog, { open: true });
    const text = container.querySelector('.help-modal-body')!.textContent!.replace(/\s+/g, ' ');
    const facts = [
      'PITLANE OPEN',
      '500 KB',
      'resets the clock offset to 0',
      'keeps the logo',
      '"Confirm?" for 3 seconds',
      // What Reset to Defaults does (resetWorkingCopy): the "Default" preset first.
      'the preset named "Default" when there is one with a team name, otherwise the built-in defaults',
      'Export ICS writes the events as a calendar file (.ics)',
      // Zones with minutes, which an older program reads as UTC, and the clock's choice.
      'UTC+5:30',
      'reads a zone with minutes as UTC',
      `Clock shows picks the time of the clock at the top: "This computer's time", or "The schedule's time"`,
    ];
    for (const fact of facts) {
      expect(text).toContain(fact);
    }
  });

  it('shows the build\'s version in its footer, beside Close', () => {
    const { container } = render(HelpDialog, { open: true });
    const footer = container.querySelector('.help-modal > .modal-footer')!;
    expect(footer.querySelector('.help-version')!.textContent).toBe(`Version ${__VERSION__}`);
    expect([...footer.children].map((e) => e.textContent)).toEqual([`Version ${__VERSION__}`, 'Close']);
  });

  it.each(['×', 'Close'])('closes with %s: clears open and raises close', async (label) => {
    const onclose = vi.fn();
    const { container } = render(HelpDialog, { open: true, onclose });
    await fireEvent.click(screen.getByText(label, { selector: 'button' }));
    expect(onclose).toHaveBeenCalledTimes(1);
    expect(container.querySelector('.help-modal')).toBeNull();
  });

  it('ignores a click outside and keeps a click inside from the page below', async () => {
    const onclose = vi.fn();
    const { container } = render(HelpDialog, { open: true, onclose });
    await fireEvent.click(container.querySelector('.modal-backdrop')!);
    await fireEvent.click(container.querySelector('.modal-wrap')!);
    expect(container.querySelector('.help-modal')).not.toBeNull();
    expect(onclose).not.toHaveBeenCalled();

    const below = vi.fn();
    document.body.addEventListener('click', below);
    await fireEvent.click(container.querySelector('.help-modal-body')!);
    document.body.removeEventListener('click', below);
    expect(below).not.toHaveBeenCalled();
  });
});
