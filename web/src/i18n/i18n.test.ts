import { afterEach, describe, expect, it } from 'vitest';
import { currentLanguage, currentLocale, setLanguage, subscribeLanguage, translate, translateWith } from './index';

afterEach(() => setLanguage('fr'));

describe('translate', () => {
  it('answers the translation, or the French text when there is none', () => {
    setLanguage('en');
    expect(translate('Bienvenue dans Orvane Player')).toBe('Welcome to Orvane Player');
    expect(translate('Un texte sans traduction')).toBe('Un texte sans traduction');
    expect(translate('constructor')).toBe('constructor');
    setLanguage('fr');
    expect(translate('Bienvenue dans Orvane Player')).toBe('Bienvenue dans Orvane Player');
  });

  it.each([['de'], [''], [undefined], [null], ['EN']])('setLanguage(%j) makes the page French', (code) => {
    setLanguage('ar');
    setLanguage(code);
    expect([currentLanguage(), currentLocale(), document.documentElement.lang]).toEqual(['fr', 'fr-FR', 'fr']);
  });

  it('tells subscribers only when the language changes, and sets the document language', () => {
    let told = 0;
    const stop = subscribeLanguage(() => told++);
    setLanguage('ar');
    setLanguage('ar');
    expect([told, document.documentElement.lang, currentLocale()]).toEqual([1, 'ar', 'ar']);
    stop();
    setLanguage('tr');
    expect(told).toBe(1);
  });

  it('placeholders survive the translation and are filled after it', () => {
    expect(translateWith('Toutes les {n} h', { n: 6 })).toBe('Toutes les 6 h');
    expect(translateWith('{a} et {b}', { a: 1 })).toBe('1 et {b}');
  });
});
