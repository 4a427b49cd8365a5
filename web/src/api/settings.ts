// Settings, profiles and parental control.
import { call } from './call';
import type { AppInfo, Settings } from './types';

export const settingsApi = {
  getSettings: () => call<Settings>('get_settings'),
  setSettings: (settings: Settings) => call<Settings>('set_settings', { settings }),
  setParentalPin: (oldPin: string | null, newPin: string | null) => call<boolean>('set_parental_pin', { oldPin, newPin }),
  verifyParentalPin: (pin: string) => call<boolean>('verify_parental_pin', { pin }),
  parentalLock: () => call<null>('parental_lock'),
  parentalIsUnlocked: () => call<boolean>('parental_is_unlocked'),
  appInfo: () => call<AppInfo>('app_info'),
  profileSave: (id: string | null, name: string, avatar: string, kids: boolean) =>
    call<Settings>('profile_save', { id, name, avatar, kids }),
  profileSetPin: (id: string, oldPin: string | null, newPin: string | null) =>
    call<boolean>('profile_set_pin', { id, oldPin, newPin }),
  profileCheckPin: (id: string, pin: string) => call<boolean>('profile_check_pin', { id, pin }),
  profileSelect: (id: string, pin: string | null) => call<boolean>('profile_select', { id, pin }),
  profileDelete: (id: string, pin: string | null) => call<boolean>('profile_delete', { id, pin }),
  profilesSetAsk: (ask: boolean) => call<Settings>('profiles_set_ask', { ask }),
};
