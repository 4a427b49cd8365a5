import { ar } from './ar';
import { en } from './en';
import { es } from './es';
import { pt } from './pt';
import { tr } from './tr';

export const dictionaries: Record<'en' | 'ar' | 'es' | 'pt' | 'tr', Record<string, string>> = { en, ar, es, pt, tr };
