import { describe, expect, it } from 'vitest';
import { explainPlayerError } from './explainPlayerError';

describe('playback errors in plain words', () => {
  it.each([
    ['HTTP error 403', null, "Le serveur refuse l'accès : abonnement expiré ou identifiants invalides."],
    ['Stream failed: HTTP 401 Unauthorized', null, "Le serveur refuse l'accès : abonnement expiré ou identifiants invalides."],
    ['HTTP 404', null, "Ce contenu n'existe plus sur le serveur."],
    ['HTTP 509', null, "Limite de connexions atteinte ou chaîne momentanément hors ligne. Fermez l'autre lecteur puis réessayez."],
    ['HTTP 500', null, 'Le serveur a répondu par une erreur (500).'],
    ['open failed', 'HTTP 429 Too Many', "Limite de connexions atteinte ou chaîne momentanément hors ligne. Fermez l'autre lecteur puis réessayez."],
    ['Loading failed', 'corrupt packet', 'Flux endommagé ou format non pris en charge.'],
    ['Loading failed', null, 'Erreur 1010 : serveur injoignable ou limite de connexions atteinte.'],
    ['Unrecognized file format', null, 'Flux endommagé ou format non pris en charge.'],
    ['Initialization failed', null, "Le lecteur n'a pas pu ouvrir ce flux."],
    ['Audio output lost', 'device gone', 'Audio output lost · device gone'],
    ['Audio output lost', 'Audio output lost', 'Audio output lost'],
  ])('%s / %s', (error, detail, expected) => expect(explainPlayerError(error, detail)).toBe(expected));
});
