// Translations: the page is written in French; the other languages map each
// French text (the key, byte for byte) to its translation. A text without an
// entry stays French.
import { useSyncExternalStore } from 'react';
import { dictionaries } from './dictionaries';

export const LANGUAGES = [
  { code: 'fr', label: 'Français' },
  { code: 'en', label: 'English' },
  { code: 'ar', label: 'العربية' },
  { code: 'es', label: 'Español' },
  { code: 'pt', label: 'Português' },
  { code: 'tr', label: 'Türkçe' },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]['code'];

export const LOCALES: Record<LanguageCode, string> = {
  fr: 'fr-FR',
  en: 'en-GB',
  ar: 'ar',
  es: 'es-ES',
  pt: 'pt-PT',
  tr: 'tr-TR',
};

let current: LanguageCode = 'fr';
const subscribers = new Set<() => void>();

function known(code: unknown): code is LanguageCode {
  return LANGUAGES.some((l) => l.code === code);
}

export function translate(text: string): string {
  if (current === 'fr') return text;
  const dictionary = dictionaries[current];
  return Object.hasOwn(dictionary, text) ? dictionary[text] : text;
}

export const t = translate;

// Replaces each {name} placeholder by its value; call it on the translated text.
export function fill(text: string, values: Record<string, string | number>): string {
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

// Translates a text with placeholders, then puts the values in.
export function translateWith(text: string, values: Record<string, string | number>): string {
  return fill(translate(text), values);
}

export function setLanguage(code?: unknown) {
  const next: LanguageCode = known(code) ? code : 'fr';
  if (next === current) return;
  current = next;
  // The layout keeps its left-to-right direction in every language.
  if (typeof document !== 'undefined') document.documentElement.lang = next;
  for (const notify of [...subscribers]) notify();
}

export function currentLanguage(): LanguageCode {
  return current;
}

export function currentLocale(): string {
  return LOCALES[current];
}

export function subscribeLanguage(listener: () => void): () => void {
  subscribers.add(listener);
  return () => subscribers.delete(listener);
}

// For a screen that must re-render when the language changes.
export function useLanguage(): LanguageCode {
  return useSyncExternalStore(subscribeLanguage, currentLanguage, currentLanguage);
}
