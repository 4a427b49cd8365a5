import { describe, expect, it } from 'vitest';
import { LANGUAGES } from '../../i18n';
import { TERMS_TEXT, termsBlocks, termsFor } from './termsText';

describe('terms of use', () => {
  it('exist in the six languages with the same shape, saying no content is provided', () => {
    const shape = (text: string) => termsBlocks(text).map((b) => b.heading);
    for (const { code } of LANGUAGES) expect(shape(TERMS_TEXT[code])).toEqual(shape(TERMS_TEXT.fr));
    expect(TERMS_TEXT.fr).toMatch(/ne fournit, ne vend et n'héberge aucune chaîne/);
    expect(TERMS_TEXT.en).toMatch(/does not provide, sell or host any channel/);
    expect(termsFor('de')).toBe(TERMS_TEXT.en);
  });

  it('shows short lines without a full stop as headings', () => {
    expect(termsBlocks('Titre\nUne phrase.\n\n' + 'x'.repeat(80))).toEqual([
      { heading: true, text: 'Titre' },
      { heading: false, text: 'Une phrase.' },
      { heading: false, text: 'x'.repeat(80) },
    ]);
  });
});
