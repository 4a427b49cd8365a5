import { describe, expect, it } from 'vitest';
import { dictionaries } from './dictionaries';
import { FRENCH_TEXTS } from './keys';

const placeholders = (text: string) => (text.match(/\{\w+\}/g) ?? []).sort();

// Every source of the page as text (tests left out), to find its translated texts.
const sources = import.meta.glob(['../**/*.ts', '../**/*.tsx', '!../**/*.test.ts', '!../**/*.test.tsx'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;

describe('dictionaries', () => {
  it.each(Object.entries(dictionaries))('%s holds every French text, and only those', (_lang, dictionary) => {
    expect(Object.keys(dictionary).sort()).toEqual([...FRENCH_TEXTS].sort());
  });

  it.each(Object.entries(dictionaries))('%s keeps the placeholders of every key and leaves nothing empty', (_lang, dictionary) => {
    const wrong = Object.entries(dictionary).filter(
      ([fr, text]) => !text.trim() || JSON.stringify(placeholders(fr)) !== JSON.stringify(placeholders(text)),
    );
    expect(wrong).toEqual([]);
  });

  it('keys are French texts as written: composed accents, the ellipsis character, no stray blanks', () => {
    const odd = FRENCH_TEXTS.filter((k) => k !== k.normalize('NFC') || k.includes('...') || k !== k.trim() || /\s{2}/.test(k));
    expect(odd).toEqual([]);
    expect(new Set(FRENCH_TEXTS).size).toBe(FRENCH_TEXTS.length);
  });

  it('every text the page translates literally is a key', () => {
    const call = /\b(?:translate|translateWith|t)\(\s*(['"])((?:\\.|(?!\1).)*)\1/g;
    const missing: string[] = [];
    for (const [file, text] of Object.entries(sources)) {
      for (const m of text.matchAll(call)) {
        const literal = m[2].replace(/\\(['"\\])/g, '$1');
        if (!(FRENCH_TEXTS as readonly string[]).includes(literal)) missing.push(`${file}: ${literal}`);
      }
    }
    expect(missing).toEqual([]);
  });
});
