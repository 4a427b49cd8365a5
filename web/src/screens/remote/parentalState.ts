// What the parental-control screen of the remote layouts shows: its status
// line and the actions that apply.
import type { Settings } from '../../api';

export type ParentalAction = 'define' | 'hide' | 'unlock' | 'relock' | 'change' | 'remove';

export interface ParentalView {
  hasPin: boolean;
  hideAdult: boolean;
  unlocked: boolean;
}

export function parentalView(settings: Settings | null, unlocked: boolean): ParentalView {
  const parental = settings?.parental;
  return { hasPin: parental?.pinHash != null && parental.pinHash !== '', hideAdult: parental?.hideAdult === true, unlocked };
}

// French texts; the screen passes them through the translation.
export function parentalStatus(v: ParentalView): string {
  if (!v.hasPin) return 'Aucun code PIN défini : les contenus pour adultes restent visibles.';
  if (!v.hideAdult) return 'Un code PIN est défini. Les contenus pour adultes sont visibles.';
  return v.unlocked ? 'Les contenus pour adultes sont visibles pour le moment.' : 'Les contenus pour adultes sont masqués dans toutes les listes.';
}

export function parentalActions(v: ParentalView): ParentalAction[] {
  if (!v.hasPin) return ['define'];
  const out: ParentalAction[] = ['hide'];
  if (v.hideAdult) out.push(v.unlocked ? 'relock' : 'unlock');
  out.push('change', 'remove');
  return out;
}

// The unlock time in minutes: 15 when unset or 0, at least 1.
export function unlockMinutes(settings: Settings | null): number {
  const n = Number(settings?.parental?.lockTimeoutMinutes) || 15;
  return Math.max(1, Math.floor(n));
}
